// interbase-tool from the outside; its glyph files are read back with Pillow.

#include "interbase/IBL_GridBitmaps.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace interbase;

namespace {

// Exit status and captured output of one shell command.
struct Output {
    int status;
    std::string text;
};

Output run(const std::string& command) {
    // Status starts at -1 and is filled in by capture through the pointer.
    Output out{-1, ""};
    out.text = test_support::capture(command, &out.status);
    return out;
}

const std::string kTool = test_support::tool_path("interbase-tool");

}  // namespace

// Writes every glyph into a scratch directory, then has the Python oracle decode them all in one
// call. Its JSON is keyed by file name and gives mode, palette size, dimensions and per-pixel RGB.
TEST(InterbaseTool, GlyphFilesDecodeToTheSamePixelsElsewhere) {
    test_support::ScratchDir scratch("ib-glyphs");
    const fs::path dir = scratch.path();
    ASSERT_EQ(run(kTool + " glyphs " + dir.string()).status, 0);

    std::string files;
    std::size_t count = 0;
    const GridBitmap* all = GridBitmaps(count);
    for (std::size_t i = 0; i < count; ++i) files += " " + (dir / (std::string(all[i].name) + ".bmp")).string();
    const Output oracle = run(test_support::oracle_command("bmp_pixels.py") + files);
    // The directory goes once the oracle has read the files, before any assertion can stop the
    // test.
    fs::remove_all(dir);
    ASSERT_EQ(oracle.status, 0) << oracle.text;
    const auto seen = nlohmann::json::parse(oracle.text);
    ASSERT_EQ(seen.size(), count);

    for (std::size_t i = 0; i < count; ++i) {
        const GridBitmap& g = all[i];
        SCOPED_TRACE(std::string(g.name));
        // at() throws when the oracle left out a file, which fails this glyph.
        const auto& s = seen.at(std::string(g.name) + ".bmp");
        EXPECT_EQ(s["mode"], "P");
        EXPECT_EQ(s["colours"], 16);
        ASSERT_EQ(s["size"], nlohmann::json::array({g.width, g.height}));
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const Rgb c = GridPalette[g.At(x, y)];
                // The oracle lists pixels top row first, row-major, so (x=3, y=2) in a glyph 10
                // wide is entry 23. The BMP stores rows bottom-up, so this also checks the row
                // flip.
                ASSERT_EQ(s["pixels"][y * g.width + x], nlohmann::json::array({c.red, c.green, c.blue}))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(InterbaseTool, StatusReportsFallbacksAndFailures) {
    // The stub that exports only the mandatory entries: all 64 bind, and the optional ones show
    // either the binding's fallback or an empty slot.
    const Output partial = run("TAMBLERO_INTERBASE_CLIENT=" IB_STUB_MANDATORY " " + kTool + " status");
    ASSERT_EQ(partial.status, 0) << partial.text;
    const auto j = nlohmann::json::parse(partial.text);
    EXPECT_EQ(j["library"], IB_STUB_MANDATORY);
    EXPECT_EQ(j["mandatory_bound"], 64);
    EXPECT_EQ(j["optional"]["isc_service_detach"], "fallback");
    EXPECT_EQ(j["optional"]["isc_rollback_retaining"], "empty");
    EXPECT_EQ(j["loaded_after_shutdown"], false);

    // 2>&1 puts the error line into the captured text, so the whole message can be compared.
    const Output failed = run("TAMBLERO_INTERBASE_CLIENT=" IB_STUB_LACKING " " + kTool + " status 2>&1");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.text, "interbase-tool: Unable to locate DLL import isc_event_block\n");
}

// The glyph files get the usual permissions: 0666 less the umask when new,
// the old mode when replaced.
TEST(InterbaseTool, GlyphFilesGetTheUsualPermissions) {
    test_support::ScratchDir scratch("ib-glyph-modes");
    const std::string file = scratch / "IBL_GRID_ARROW.bmp";
    const test_support::OutputModes modes =
        test_support::output_modes(kTool + " glyphs " + test_support::shell_quote(scratch.path()) + " >/dev/null", file);
    EXPECT_EQ(modes.made, 0644);
    EXPECT_EQ(modes.replaced, 0664);
}

// The tool installs the signal clean-up of the tools: past the file-size
// limit (SIGXFSZ, which would otherwise end it mid-write) a glyph file fails
// like a full disk, with status 1, and no temporary file is left behind.
TEST(InterbaseTool, AFileSizeLimitLeavesNoTemporaryFile) {
    test_support::ScratchDir scratch("ib-limit");
    const fs::path dir = scratch.path();
    // A zero file-size limit makes the first write past it raise SIGXFSZ.
    const Output r = run("ulimit -f 0; " + kTool + " glyphs " + dir.string() + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.text;
    // One line naming the file.
    EXPECT_TRUE(std::regex_match(r.text, std::regex("interbase-tool: " + dir.string() + "/[A-Z_]+\\.bmp: Disk full\n")))
        << r.text;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    // The message streams only when the check fails, so front() runs only when left has an entry.
    EXPECT_TRUE(left.empty()) << left.front();
}
