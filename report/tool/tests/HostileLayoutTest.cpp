// Layouts and expressions written to hurt, run through report-tool as a
// user runs it: each is refused with a message and exit status 1 (an
// expression: its error value), never a crash.

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace test_support;

namespace {

SplitResult tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR LC_ALL=C QT_QPA_PLATFORM=offscreen " +
                     shell_quote(tool_path("report-tool")) + " " + args);
}

#if !defined(TAMBLERO_SANITIZE)
// The least address space, to `resolution`, under which `command` ends with
// status `status`: the first of 32 MiB, 64 MiB, ... up to 4 GiB that is
// enough, then halved down to `resolution`; 0 when 4 GiB is not enough.
std::size_t least_address_space(const std::string& command, int status, std::size_t resolution) {
    auto enough = [&](std::size_t bytes) {
        return run_status("prlimit --as=" + std::to_string(bytes) + " " + command + " >/dev/null 2>&1") == status;
    };
    std::size_t low = 16u << 20, high = 32u << 20;  // `low` is too little, `high` enough
    while (!enough(high)) {
        if (high >= (std::size_t(4) << 30)) return 0;
        low = high;
        high *= 2;
    }
    while (high - low > resolution) {
        const std::size_t mid = low + (high - low) / 2;
        (enough(mid) ? high : low) = mid;
    }
    return high;
}

// An expression of `size` characters nested about as deep as an expression
// may be: a long text, then a chain of 2990 additions of empty texts.
std::string deepest(std::size_t size) {
    std::string chain;
    for (int i = 0; i < 2990; ++i) chain += "+''";
    return "'" + std::string(size - chain.size() - 2, 'a') + "'" + chain;
}
#endif

std::string detail_with(const std::string& controls) {
    return R"({"class": "TBandReport", "name": "R", "properties": {"ReportTitle": "T"},
      "children": [{"class": "TBRBand", "name": "DetailBand1",
        "properties": {"BandType": "rbDetail", "Size": {"Values": ["60"]}}, "children": [)" +
           controls + "]}]}";
}

}  // namespace

// Expressions whose Master is each other (or itself) are refused when the
// layout is read, by every command that reads it.
TEST(HostileLayout, ExpressionsThatAreEachOthersMasterAreRefused) {
    ScratchDir dir("report-hostile");
    const std::string pair = detail_with(
        R"({"class": "TBRExpr", "name": "A", "properties": {"Expression": "1", "Master": "B"}},
           {"class": "TBRExpr", "name": "B", "properties": {"Expression": "2", "Master": "A"}})");
    const std::string ring = detail_with(
        R"({"class": "TBRExpr", "name": "A", "properties": {"Expression": "1", "Master": "B"}},
           {"class": "TBRExpr", "name": "B", "properties": {"Expression": "2", "Master": "C"}},
           {"class": "TBRExpr", "name": "C", "properties": {"Expression": "3", "Master": "A"}})");
    const std::string itself =
        detail_with(R"({"class": "TBRExpr", "name": "A", "properties": {"Expression": "1", "Master": "A"}})");
    for (const auto& [what, json] : {std::pair{"a pair", pair}, {"a ring of three", ring}, {"itself", itself}}) {
        write_file(dir / "layout.json", json);
        const std::string layout = shell_quote(dir / "layout.json");
        for (const std::string& command : {"run " + layout + " --pdf " + shell_quote(dir / "out.pdf"),
                                           "design " + layout + " " + shell_quote(dir / "out.png"),
                                           "builder --layout " + layout + " --validate '1 + 1'"}) {
            SCOPED_TRACE(std::string(what) + ": " + command);
            const SplitResult r = tool(command);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Master: Circular linking not allowed"), std::string::npos) << r.err;
        }
    }
    // Masters that form no ring still read and run.
    write_file(dir / "layout.json",
               detail_with(R"({"class": "TBRExpr", "name": "A", "properties": {"Expression": "1", "Master": "B"}},
                  {"class": "TBRExpr", "name": "B", "properties": {"Expression": "2", "Master": "R"}})"));
    const SplitResult r = tool("run " + shell_quote(dir / "layout.json") + " --pdf " + shell_quote(dir / "out.pdf"));
    EXPECT_EQ(r.status, 0) << r.err;
}

// Controls nested forty thousand deep are refused with a message before
// they can exhaust the stack.
TEST(HostileLayout, DeeplyNestedControlsAreRefused) {
    ScratchDir dir("report-hostile");
    const std::string layout = dir / "layout.json";
    // Two levels of the document a component: 300 components fit in its
    // 1024 levels and are refused by the reader, 40,000 are refused as the
    // document is read.
    for (const auto& [levels, said] :
         {std::pair{300, std::string("Error reading S255: components nested more than 256 levels deep")},
          std::pair{40000, layout + ": Invalid stream format (objects and arrays nested more than 1024 levels deep)"}}) {
        std::string json = R"({"class": "TBandReport", "name": "R", "children": [)";
        for (int i = 0; i < levels; ++i)
            json += R"({"class": "TBRShape", "name": "S)" + std::to_string(i) + R"(", "children": [)";
        for (int i = 0; i < levels; ++i) json += "]}";
        json += "]}";
        write_file(layout, json);
        const SplitResult r = tool("run " + shell_quote(layout) + " --pdf " + shell_quote(dir / "out.pdf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "report-tool: " + said + "\n");
    }
}

// The design picture of a page ten metres square would take gigabytes: it
// is refused with its size; a page of ordinary paper is drawn.
TEST(HostileLayout, ADesignPictureTooLargeIsRefused) {
    ScratchDir dir("report-hostile");
    auto page = [](const std::string& length, const std::string& width) {
        return R"({"class": "TBandReport", "name": "R", "properties": {"Page": {"PaperSize": "Custom",
                   "Values": ["100", ")" + length + R"(", "100", ")" + width + R"(", "100", "100", "0"]}}})";
    };
    write_file(dir / "huge.json", page("100000", "100000"));
    SplitResult r = tool("design " + shell_quote(dir / "huge.json") + " " + shell_quote(dir / "huge.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "report-tool design: a picture of 37795 x 37795 pixels is larger than the 67108864 pixels allowed\n");
    EXPECT_FALSE(FileExists(dir / "huge.png"));
    write_file(dir / "a4.json", page("2970", "2100"));
    r = tool("design " + shell_quote(dir / "a4.json") + " " + shell_quote(dir / "a4.png"));
    EXPECT_EQ(r.status, 0) << r.err;
}

// An expression of 120 KB (about what a command line takes) is compiled
// holding memory in proportion to its text, whatever its shape: a chain of
// operators, groups or signs nested past what an expression may hold (its
// error value), a long text 900 groups deep (its value). None takes more
// than a few times its size beyond what an expression as long and nested as
// deep as an expression may be takes (a long text, then a chain of 2990
// additions): compiling once copied what remained of the text at every
// level of the grammar (hundreds of MB here).
TEST(HostileLayout, AnExpressionTakesMemoryInProportionToItsText) {
    ScratchDir dir("report-hostile");
    constexpr std::size_t size = 120000;
    auto repeat = [](const std::string& unit, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += unit;
        return out;
    };
    const std::string groups = repeat("(", size / 2 - 1) + "1" + repeat(")", size / 2 - 1);
    const std::string text(size - 1802, 'a');
    const std::string error = "ERROR Error in expression : ";
    const struct {
        const char* what;
        std::string expression;
        int status;
        std::string printed;
    } cases[] = {
        {"a chain of additions", repeat("'a'+", size / 4 - 1) + "'a'", 1, error + "'a'\n"},
        // The group 1000 deep is a level of the grammar past 3000.
        {"groups nested", groups, 1, error + groups.substr(1000, groups.size() - 2000) + "\n"},
        {"signs nested", repeat("-(", size / 3 - 1) + "1" + repeat(")", size / 3 - 1), 1, error + "0\n"},
        {"a long text in 900 groups", repeat("(", 900) + "'" + text + "'" + repeat(")", 900), 0, "STRING " + text + "\n"},
    };
    const std::string eval = "env LC_ALL=C " + shell_quote(tool_path("report-tool")) + " eval \"$(cat " +
                             shell_quote(dir / "expression") + ")\"";
#if defined(TAMBLERO_SANITIZE)
    // The sanitizer reserves more address space than any bound would allow.
    const std::string bound;
#else
    write_file(dir / "expression", deepest(size));
    const std::size_t least = least_address_space(eval, 0, size);
    ASSERT_GT(least, 0u) << "eval of an expression nested as deep as it may be does not run";
    const std::string bound = "prlimit --as=" + std::to_string(least + 8 * size) + " ";
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.expression.size(), size);
        write_file(dir / "expression", c.expression);
        const SplitResult r = run_split(bound + eval);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out == c.printed) << r.out.substr(0, 200);
        EXPECT_EQ(r.err, "");
    }
}

// A layout's expression of a megabyte is its error value, printed and
// told, in a few times its size more than a layout whose expression is as
// long and nested as deep as an expression may be takes: a chain of additions nested past what an expression may hold (it
// once took gigabytes) and a call of half a million arguments, refused
// whole (its elements would take some fifty times its size).
TEST(HostileLayout, AMegabyteExpressionIsItsErrorValueInAFewTimesItsSize) {
    ScratchDir dir("report-hostile");
    constexpr std::size_t size = 1000000;
    auto layout = [&](const std::string& expression) {
        write_file(dir / "layout.json",
                   detail_with(R"({"class": "TBRExpr", "name": "E", "properties": {"Expression": ")" + expression +
                               R"(", "AutoSize": false, "Size": {"Values": ["50", "0", "5", "400"]}}})"));
    };
    const std::string run = "env -u XDG_RUNTIME_DIR LC_ALL=C QT_QPA_PLATFORM=offscreen " +
                            shell_quote(tool_path("report-tool")) + " run " + shell_quote(dir / "layout.json") +
                            " --brp " + shell_quote(dir / "out.brp");
    std::string chain, call = "IF(";
    while (chain.size() + 4 < size) chain += "'a'+";
    chain += "'a'";
    while (call.size() + 2 < size) call += "1,";
    call += "1)";
#if defined(TAMBLERO_SANITIZE)
    // The sanitizer reserves more address space than any bound would allow.
    const std::string bound;
#else
    layout(deepest(size));
    const std::size_t least = least_address_space(run, 0, size);
    ASSERT_GT(least, 0u) << "a layout whose expression is nested as deep as it may be does not run";
    const std::string bound = "prlimit --as=" + std::to_string(least + 8 * size) + " ";
#endif
    for (const auto& [what, expression, error] :
         {std::tuple{"a chain of additions", chain, std::string("'a'")}, {"a call of half a million arguments", call, call}}) {
        SCOPED_TRACE(what);
        layout(expression);
        const SplitResult r = run_split(bound + run);
        EXPECT_EQ(r.status, 4) << r.err.substr(0, 300);
        const std::string told = "report-tool run: E: expression \"" + expression + "\": Error in expression : " + error + "\n";
        EXPECT_TRUE(r.err == told) << r.err.substr(0, 300);
    }
}
