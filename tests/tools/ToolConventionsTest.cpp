// Every tool run as a user runs it: --help and --version on standard output
// with status 0, the usage on standard error with status 2 when called alone
// or with a wrong option.
#include <gtest/gtest.h>

#include <array>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using test_support::run_split;
using test_support::run_status;
using test_support::shell_quote;
using test_support::SplitResult;

namespace {

struct Tool {
    const char* name;
    const char* command;  // a command whose own usage `TOOL COMMAND --help` prints; nullptr when none
    const char* usage = "usage: ";  // how its usage starts, in the tool's own language
};

constexpr Tool kTools[] = {
    {"archive-tool", "list"},    {"picture-tool", "decode"}, {"billing-tool", "boleto", "uso: "},
    {"report-tool", "run"},      {"sql-tool", nullptr},      {"interbase-tool", "glyphs"},
    {"report-preview", nullptr}, {"report-builder", nullptr},
};

SplitResult run_tool(const Tool& tool, const std::string& args) {
    // No display: nothing may open a window to answer these.
    return run_split("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                     shell_quote(test_support::tool_path(tool.name)) + " " + args + " </dev/null");
}

}  // namespace

TEST(ToolConventions, HelpAndVersionGoToStandardOutputWithStatus0) {
    std::string version;
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        SplitResult r = run_tool(tool, "--help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(tool.usage, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(tool.name), std::string::npos) << r.out;

        r = run_tool(tool, "--version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.out, m, std::regex(std::string(tool.name) + " \\(Tamblero\\) ([0-9]+\\.[0-9]+\\.[0-9]+)\n")))
            << r.out;
        // One version for the whole project.
        if (version.empty()) version = m[1];
        EXPECT_EQ(m[1], version);
    }
}

// `TOOL COMMAND --help` prints that command's usage, never takes --help for
// a file name or an argument, and runs nothing.
TEST(ToolConventions, ACommandsHelpIsItsUsage) {
    for (const Tool& tool : kTools) {
        if (!tool.command) continue;
        SCOPED_TRACE(tool.name);
        for (const std::string& args : {std::string(tool.command) + " --help", std::string(tool.command) + " x --help"}) {
            const SplitResult r = run_tool(tool, args);
            EXPECT_EQ(r.status, 0) << args;
            EXPECT_EQ(r.err, "") << args;
            EXPECT_EQ(r.out.rfind(tool.usage, 0), 0u) << r.out;
            EXPECT_NE(r.out.find(tool.command), std::string::npos) << r.out;
        }
    }
    // Only the command's lines, with the block of its options.
    const SplitResult list = run_tool(kTools[0], "list --help");
    EXPECT_EQ(list.out.find("compress"), std::string::npos) << list.out;
    const SplitResult compress = run_tool(kTools[0], "compress --help");
    EXPECT_NE(compress.out.find("--switch add|refresh|move|delete"), std::string::npos) << compress.out;
    EXPECT_EQ(compress.out.find("detect FILE"), std::string::npos) << compress.out;
    // After "--" it is an argument like any other.
    const SplitResult eval = run_split("LC_ALL=C " + shell_quote(test_support::tool_path("report-tool")) +
                                       " eval -- --help");
    EXPECT_NE(eval.status, 0);
    EXPECT_EQ(eval.out.rfind("usage:", 0), std::string::npos) << eval.out;
}

TEST(ToolConventions, AloneOrWithAWrongOptionTheUsageGoesToStandardErrorWithStatus2) {
    for (const Tool& tool : kTools) {
        for (const char* args : {"", "--no-such-option"}) {
            SCOPED_TRACE(std::string(tool.name) + " " + args);
            const SplitResult r = run_tool(tool, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(tool.usage), std::string::npos) << r.err;
        }
    }
}

// A wrong option is named: "TOOL: ... --no-such-option" before the usage,
// at the top and after a command that takes options.
TEST(ToolConventions, AWrongOptionIsNamed) {
    for (const Tool& tool : kTools) {
        std::vector<std::string> calls = {"--no-such-option", "--no-such-option x"};
        // After a command (archive-tool's commands answer with their own usage lines).
        if (tool.command && std::string(tool.name) != "archive-tool") calls.push_back(std::string(tool.command) + " x --no-such-option");
        for (const std::string& args : calls) {
            SCOPED_TRACE(std::string(tool.name) + " " + args);
            const SplitResult r = run_tool(tool, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            const std::string first = r.err.substr(0, r.err.find('\n'));
            EXPECT_EQ(first.rfind(tool.name, 0), 0u) << r.err;
            EXPECT_NE(first.find("--no-such-option"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(tool.usage), std::string::npos) << r.err;
        }
    }
}

// Help that cannot be written (a full device) fails with the system's reason,
// however long the usage.
TEST(ToolConventions, HelpToAFullDeviceSaysWhy) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const SplitResult r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                                        shell_quote(test_support::tool_path(tool.name)) + " --help >/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(tool.name, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
    }
}

// What a command prints that cannot reach a full device fails the run with
// the system's reason, whether the output is long or short.
TEST(ToolConventions, OutputToAFullDeviceSaysWhy) {
    const struct {
        const char* tool;
        const char* args;
    } cases[] = {
        {"billing-tool", "classes"},
        {"billing-tool", "bank 237"},
        {"sql-tool", "--connect 'DRIVER=SQLite3;Database=:memory:' --query 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                     "SELECT i + 1 FROM n WHERE i < 50000) SELECT i FROM n'"},
        {"report-tool", "support messages"},
        {"report-tool", "support papers"},
        {"picture-tool", "--help"},
        {"report-tool", "pages code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = run_tool(Tool{c.tool, nullptr}, std::string(c.args) + " >/dev/full");
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err.rfind(c.tool, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
    }
}

// "-" as an output is standard output where the command's format is a
// stream, else refused with status 2: never a file named "-" or "-.zip".
TEST(ToolConventions, DashIsNeverMadeAFile) {
    test_support::ScratchDir dir("tool-dash");
    std::string ppm = "P6\n4 3\n255\n";
    for (int i = 0; i < 4 * 3 * 3; ++i) ppm += char(i * 7);
    test_support::write_file(dir / "in.ppm", ppm);
    test_support::write_file(dir / "lote.json", test_support::read_file(test_support::source_path("examples/lote-237.json")));
    const auto in_dir = [&](const char* tool, const std::string& args) {
        return run_split("cd " + shell_quote(dir.path()) + " && " + shell_quote(test_support::tool_path(tool)) + " " +
                         args + " </dev/null");
    };
    ASSERT_EQ(in_dir("picture-tool", "save in.ppm in.gif").status, 0);
    const struct {
        const char* tool;
        std::string args;
        int status;
        std::string starts;  // what standard output starts with
    } cases[] = {
        {"picture-tool", "decode in.gif -", 0, "P6"},
        {"picture-tool", "draw in.gif 8 8 FFFFFF -", 0, "P6"},
        {"picture-tool", "save in.ppm -", 0, "GIF8"},
        {"picture-tool", "reduce in.ppm - --method 1", 0, "BM"},
        {"archive-tool", "compress - in.ppm", 2, ""},
        {"billing-tool", "remessa --bank 237 lote.json -", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = in_dir(c.tool, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u);
        if (c.status == 2) {
            EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": -: ", 0), 0u) << r.err;
            EXPECT_EQ(r.out, "");
        }
        for (const char* made : {"-", "-.zip", "-.gif", "-.bmp", "-.ppm"}) {
            EXPECT_NE(::access((dir / made).c_str(), F_OK), 0) << made;
        }
    }
}

// A command line that cannot be run names what is wrong with it on the line
// before the usage (status 2), and a usage says where "-" is standard input.
TEST(ToolConventions, AWrongCommandLineIsNamed) {
    test_support::ScratchDir dir("tool-wrong-line");
    const std::string J = shell_quote(test_support::source_path("examples/orders.json"));
    const std::string pdf = shell_quote(dir / "a.pdf"), brp = shell_quote(dir / "b.brp");
    const struct {
        const char* tool;
        std::string args;
        std::string named;  // what the first line says
    } cases[] = {
        {"report-tool", "run " + J, "no output named"},
        {"report-tool", "run --pdf " + pdf, "no layout named"},
        {"report-tool", "run " + J + " --pdf " + pdf + " --brp " + brp, "one output only"},
        {"report-tool", "run " + J + " --pdf " + pdf + " --pdf " + shell_quote(dir / "c.pdf"), "one output only"},
        {"interbase-tool", "status x", "unexpected argument x"},
        {"interbase-tool", "glyphs", "glyphs needs DIR"},
        {"billing-tool", "layout --bank 237 --record Header", "registro desconhecido no layout 400: Header"},
        {"billing-tool", "layout --bank 104 --layout 240 --record header", "registro desconhecido no layout 240: header"},
        {"billing-tool", "layout --bank 237", "falta --record NOME"},
        {"billing-tool", "remessa --bank 237 lote.json", "falta SAÍDA"},
        {"billing-tool", "remessa lote.json out.rem", "falta --bank CÓDIGO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = run_tool(Tool{c.tool, nullptr}, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first.rfind(std::string(c.tool) + ": ", 0) == 0 || first.rfind(std::string(c.tool) + " ", 0) == 0,
                  true)
            << r.err;
        EXPECT_NE(first.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nus"), std::string::npos) << r.err;  // the usage follows ("usage:", "uso:")
        EXPECT_EQ(::access((dir / "a.pdf").c_str(), F_OK), -1);
    }
    for (const char* args : {"--help", "remessa --help"}) {
        const SplitResult help = run_tool(Tool{"billing-tool", nullptr}, args);
        EXPECT_NE(help.out.find("(LOTE.json \"-\" lê a entrada padrão)"), std::string::npos) << help.out;
    }
}

// A failure is one line on stderr, "TOOL: FILE: reason", with the system's
// reason, and a non-zero status.
TEST(ToolConventions, FailuresAreOneLineNamingTheFileAndTheReason) {
    const std::string kNoStandardInput = "Standard input is not read here: name a file (./- for a file named -)";
    test_support::ScratchDir dir("tool-errors");
    const std::string missing = dir / "missing";
    const std::string folder = dir.path();
    const std::string cut = dir / "cut";
    test_support::write_file(cut, "GIF89a\x10");
    test_support::write_file(dir / "f.txt", "text");
    test_support::write_file(dir / "brp", "BRP");
    test_support::write_file(dir / "photo", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
    test_support::write_file(dir / "bitmap", "BM\x3a\x00\x00\x00");
    struct Case {
        const char* tool;
        std::string args;
        std::string line;
    };
    const std::string q = shell_quote(missing);
    const Case cases[] = {
        {"picture-tool", "info " + q, missing + ": No such file or directory"},
        {"picture-tool", "decode " + q + " " + shell_quote(dir / "o.ppm"), missing + ": No such file or directory"},
        {"picture-tool", "reduce " + q + " " + shell_quote(dir / "o.bmp") + " --method 0",
         missing + ": No such file or directory"},
        {"picture-tool", "save " + q + " " + shell_quote(dir / "o.gif"), missing + ": No such file or directory"},
        {"picture-tool", "info " + shell_quote(folder), folder + ": Is a directory"},
        {"picture-tool", "info " + shell_quote(cut), cut + ": Stream read error (the file ends early)"},
        {"archive-tool", "list " + q, missing + ": No such file or directory"},
        {"archive-tool", "list " + shell_quote(folder), folder + ": Is a directory"},
        {"archive-tool", "detect " + q, missing + ": No such file or directory"},
        {"archive-tool", "detect " + shell_quote(folder), folder + ": Is a directory"},
        {"billing-tool", "boleto --bank 341 " + q, missing + ": No such file or directory"},
        {"billing-tool", "retorno --bank 341 " + q, missing + ": No such file or directory"},
        // The title a lookup names is read whichever answer is asked for.
        {"billing-tool", "lookup cbCobranca nome 237 " + q, missing + ": No such file or directory"},
        {"billing-tool", "lookup cbCobranca digito 237 " + q, missing + ": No such file or directory"},
        {"report-tool", "run " + q + " --pdf " + shell_quote(dir / "o.pdf"), missing + ": No such file or directory"},
        {"report-tool", "pages info " + q, missing + ": No such file or directory"},
        {"report-tool", "pages info " + shell_quote(dir / "brp"),
         dir / "brp" + ": Stream read error (the file ends early)"},
        {"sql-tool", "--connect 'DRIVER=SQLite3;Database=:memory:' --file " + q, missing + ": No such file or directory"},
        {"interbase-tool", "glyphs " + q, missing + ": No such file or directory"},
        {"interbase-tool", "glyphs " + shell_quote(dir / "f.txt"), dir / "f.txt" + ": Not a directory"},
        // A picture of another kind is named by its file and its kind.
        {"picture-tool", "info " + shell_quote(dir / "photo"), dir / "photo" + ": Not a GIF file (a JPEG picture)"},
        {"picture-tool", "decode " + shell_quote(dir / "photo") + " -", dir / "photo" + ": Not a GIF file (a JPEG picture)"},
        {"picture-tool", "draw " + shell_quote(dir / "bitmap") + " 1 1 000000 -",
         dir / "bitmap" + ": Not a GIF file (a BMP picture)"},
        // The file is looked at before the display: no "needs a display" for a file that cannot be read.
        {"report-preview", q, missing + ": No such file or directory"},
        {"report-preview", shell_quote(folder), folder + ": Is a directory"},
        // "-" is standard input only where a usage says so; elsewhere it is no file.
        {"picture-tool", "info -", "-: " + kNoStandardInput},
        {"picture-tool", "save - " + shell_quote(dir / "o.gif"), "-: " + kNoStandardInput},
        {"archive-tool", "list -", "-: " + kNoStandardInput},
        {"report-tool", "pages info -", "-: " + kNoStandardInput},
        {"sql-tool", "--connect 'DRIVER=SQLite3;Database=:memory:' --file -", "-: " + kNoStandardInput},
        {"billing-tool", "format abc x", "largura inválida: x"},
        {"billing-tool", "format abc -1", "largura fora do intervalo de 0 a 1000: -1"},
        {"billing-tool", "format abc 2147483647", "largura fora do intervalo de 0 a 1000: 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = run_tool(Tool{c.tool, nullptr}, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(c.tool) + ": " + c.line + "\n");
    }
}

// A pass that changes nothing fails and says why.
TEST(ToolConventions, AnArchivePassThatDoesNothingSaysWhy) {
    test_support::ScratchDir dir("tool-errors");
    const std::string zip = dir / "a.zip", file = dir / "f.txt";
    test_support::write_file(file, "text");
    const Tool archive{"archive-tool", nullptr};
    SplitResult r = run_tool(archive, "compress " + shell_quote(zip) + " " + shell_quote(dir / "none.*"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "archive-tool: " + zip + ": 25268 Nothing to do (no file matches " + dir / "none.*" + ")\n");
    r = run_tool(archive, "compress " + shell_quote(zip) + " " + shell_quote(file));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool(archive, "compress --keep " + shell_quote(zip) + " " + shell_quote(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// An output named for a format the command does not write is refused and
// not made; "-" is standard output where the output is a stream (PPM).
TEST(ToolConventions, OutputsNamedForAnotherFormatAreRefused) {
    test_support::ScratchDir dir("tool-outputs");
    const std::string ppm = dir / "in.ppm", gif = dir / "in.gif";
    test_support::write_file(ppm, std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
    const Tool picture{"picture-tool", nullptr};
    SplitResult r = run_tool(picture, "save " + shell_quote(ppm) + " " + shell_quote(gif));
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        std::string args;
        std::string output;
        std::string says;
    };
    const Case refused[] = {
        {"decode " + shell_quote(gif) + " " + shell_quote(dir / "a.jpg"), dir / "a.jpg", "not .jpg"},
        {"draw " + shell_quote(gif) + " 4 4 FFFFFF " + shell_quote(dir / "a.GIF"), dir / "a.GIF", "not .gif"},
        {"reduce " + shell_quote(ppm) + " " + shell_quote(dir / "x.png") + " --method 0", dir / "x.png", "not .png"},
        {"save " + shell_quote(ppm) + " " + shell_quote(dir / "x.png"), dir / "x.png", "not .png"},
    };
    // Each is refused with status 2, says what the command writes, and writes nothing.
    auto expect_refused = [&](const Tool& tool, const auto& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args);
            r = run_tool(tool, c.args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err.rfind(std::string(tool.name) + ": " + c.output + ": writes ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_NE(access(c.output.c_str(), F_OK), 0);
        }
    };
    expect_refused(picture, refused);
    // Standard output, and names in any case or without an extension.
    r = run_tool(picture, "decode " + shell_quote(gif) + " -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
    r = run_tool(picture, "decode " + shell_quote(gif) + " " + shell_quote(dir / "a.PNG"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_file(dir / "a.PNG").substr(1, 3), "PNG");
    r = run_tool(picture, "decode " + shell_quote(gif) + " " + shell_quote(dir / "frame"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_file(dir / "frame").substr(0, 3), "P6\n");

    // report-tool writes PDFs, page streams, PNG pictures and EMF pages.
    const Tool report{"report-tool", nullptr};
    const std::string layout = shell_quote(test_support::source_path("examples/orders.json"));
    const std::string brp = dir / "pages.brp";
    ASSERT_EQ(run_tool(report, "pages synth --pages 1 " + shell_quote(brp)).status, 0);
    const Case report_refused[] = {
        {"run " + layout + " --pdf " + shell_quote(dir / "r.png"), dir / "r.png", "not .png"},
        {"run " + layout + " --brp " + shell_quote(dir / "r.pdf"), dir / "r.pdf", "not .pdf"},
        {"print " + shell_quote(brp) + " --pdf " + shell_quote(dir / "p.ps"), dir / "p.ps", "not .ps"},
        {"design " + layout + " " + shell_quote(dir / "d.jpg"), dir / "d.jpg", "not .jpg"},
        {"pages render " + shell_quote(brp) + " 1 " + shell_quote(dir / "p.gif"), dir / "p.gif", "not .gif"},
        {"pages extract " + shell_quote(brp) + " 1 " + shell_quote(dir / "p.png"), dir / "p.png", "not .png"},
    };
    expect_refused(report, report_refused);
}

// A command never writes over a file it reads: the output named as the input,
// through a hard or symbolic link, or standard output sent or appended to it,
// is refused with status 1 and the input stays as it was. Standard output is
// an output of every command that reads a file, of every tool.
TEST(ToolConventions, AnOutputThatIsAnInputIsRefused) {
    test_support::ScratchDir dir("tool-same-file");
    const std::string ppm = dir / "picture", gif = dir / "animation", zip = dir / "a.zip", text = dir / "f.txt";
    const std::string batch = dir / "lote.json", query = dir / "q.sql", ret = dir / "retorno.ret",
                      title = dir / "titulo.json", brp = dir / "p.brp", db = dir / "o.db", layout = dir / "l.json";
    test_support::write_file(ppm, std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
    test_support::write_file(text, "text");
    test_support::write_file(title, R"({"NossoNumero":"12345","Carteira":"9"})");
    test_support::write_file(query, "SELECT 1 AS one");
    test_support::write_file(ret, std::string(400, '0') + "\r\n");
    test_support::write_file(batch, R"({"NumeroArquivo":3,"DataArquivo":"2025-01-03","Titulos":[{"NossoNumero":"12345",)"
                                    R"("Carteira":"9","ValorDocumento":"10.00","DataVencimento":"2025-01-10","DataDocumento":"2025-01-02",)"
                                    R"("Cedente":{"NumeroCPFCGC":"12345678000199","Nome":"Empresa","CodigoCedente":"7",)"
                                    R"("ContaBancaria":{"Banco":{"Codigo":"237"},"CodigoAgencia":"1","NumeroConta":"2"}},)"
                                    R"("Sacado":{"Nome":"Fulano","NumeroCPFCGC":"12345678901"}}]})");
    test_support::write_file(layout, test_support::read_file(test_support::source_path("examples/orders.json")));
    test_support::write_file(db, "");
    ASSERT_EQ(run_tool(Tool{"picture-tool", nullptr}, "save " + shell_quote(ppm) + " " + shell_quote(gif)).status, 0);
    ASSERT_EQ(run_tool(Tool{"archive-tool", nullptr}, "compress " + shell_quote(zip) + " " + shell_quote(text)).status, 0);
    ASSERT_EQ(run_tool(Tool{"report-tool", nullptr}, "pages synth --pages 2 " + shell_quote(brp)).status, 0);
    ASSERT_EQ(run_tool(Tool{"sql-tool", nullptr}, "--connect " + shell_quote("DRIVER=SQLite3;Database=" + db) +
                                                      " --query 'CREATE TABLE orders(id INTEGER, customer TEXT, total REAL)'")
                  .status,
              0);
    ASSERT_EQ(symlink("lote.json", (dir / "lote-link.json").c_str()), 0);
    ASSERT_EQ(link(batch.c_str(), (dir / "lote-hard.json").c_str()), 0);
    ASSERT_EQ(symlink("picture", (dir / "picture-link").c_str()), 0);
    ASSERT_EQ(symlink("a.zip", (dir / "a-link.zip").c_str()), 0);
    struct Case {
        const char* tool;
        std::string args;
        std::string kept;  // the input that must stay as it was
    };
    const std::string P = shell_quote(ppm), G = shell_quote(gif), L = shell_quote(batch), Z = shell_quote(zip),
                      B = shell_quote(brp), D = shell_quote(db), J = shell_quote(layout), T = shell_quote(title);
    const std::string sqlite = shell_quote("DRIVER=SQLite3;Database=" + db);
    const Case cases[] = {
        // The output named.
        {"picture-tool", "decode " + G + " " + G, gif},
        {"picture-tool", "draw " + G + " 2 2 FFFFFF " + G, gif},
        {"picture-tool", "reduce " + P + " " + shell_quote(dir / "picture-link") + " --method 0", ppm},
        {"picture-tool", "save " + P + " " + G + " " + shell_quote(dir / "picture-link"), ppm},
        {"billing-tool", "remessa --bank 237 " + L + " " + L, batch},
        {"billing-tool", "remessa --bank 237 " + L + " " + shell_quote(dir / "lote-link.json"), batch},
        {"billing-tool", "remessa --bank 237 " + L + " " + shell_quote(dir / "lote-hard.json"), batch},
        {"archive-tool", "compress " + Z + " " + Z, zip},
        {"archive-tool", "compress " + Z + " " + shell_quote(text) + " " + shell_quote(dir / "a-link.zip"), zip},
        // Standard output appended to an input, by every command that reads a file.
        {"picture-tool", "info " + G + " >> " + G, gif},
        {"picture-tool", "decode " + G + " - >> " + G, gif},
        {"picture-tool", "decode " + G + " " + shell_quote(dir / "frame.ppm") + " >> " + G, gif},
        {"picture-tool", "draw " + G + " 2 2 FFFFFF " + shell_quote(dir / "d.ppm") + " >> " + G, gif},
        {"picture-tool", "reduce " + P + " " + shell_quote(dir / "r.bmp") + " --method 0 >> " + P, ppm},
        {"picture-tool", "save " + P + " " + shell_quote(dir / "s.gif") + " >> " + P, ppm},
        {"billing-tool", "boleto --bank 237 " + L + " >> " + L, batch},
        {"billing-tool", "boleto --bank 237 - < " + L + " >> " + L, batch},
        {"billing-tool", "retorno --bank 237 " + shell_quote(ret) + " >> " + shell_quote(ret), ret},
        {"billing-tool", "digit --batch < " + L + " >> " + L, batch},
        {"billing-tool", "remessa --bank 237 " + L + " " + shell_quote(dir / "o.rem") + " >> " + L, batch},
        {"billing-tool", "lookup cbCobranca digito 237 " + T + " >> " + T, title},
        {"billing-tool", "lookup cbCobranca nome 237 " + T + " >> " + T, title},
        {"sql-tool", "--connect " + sqlite + " --file " + shell_quote(query) + " >> " + shell_quote(query), query},
        {"sql-tool", "--connect " + sqlite + " --query 'SELECT 1' >> " + D, db},
        {"archive-tool", "list " + Z + " >> " + Z, zip},
        {"archive-tool", "read " + Z + " >> " + Z, zip},
        {"archive-tool", "detect " + Z + " >> " + Z, zip},
        {"archive-tool", "comment " + Z + " >> " + Z, zip},
        {"archive-tool", "comment " + Z + " --archive note >> " + Z, zip},
        {"archive-tool", "delete " + Z + " f.txt >> " + Z, zip},
        {"archive-tool", "compress " + Z + " " + shell_quote(text) + " >> " + Z, zip},
        // (A file to pack that standard output goes into is left out, the
        // rest packed: AnArchiveLeavesOutItsOwnLog.)
        {"report-tool", "pages info " + B + " >> " + B, brp},
        {"report-tool", "pages find " + B + " Page >> " + B, brp},
        {"report-tool", "pages render " + B + " 1 " + shell_quote(dir / "p.png") + " >> " + B, brp},
        {"report-tool", "pages extract " + B + " 1 " + shell_quote(dir / "p.emf") + " >> " + B, brp},
        {"report-tool", "pages decode < " + B + " >> " + B, brp},
        {"report-tool", "print " + B + " --pdf " + shell_quote(dir / "p.pdf") + " >> " + B, brp},
        {"report-tool", "preview " + B + " >> " + B, brp},
        {"report-tool", "eval --db " + D + " --sql 'SELECT * FROM orders' 1 >> " + D, db},
        {"report-tool", "run " + J + " --db " + D + " --pdf " + shell_quote(dir / "r.pdf") + " >> " + J, layout},
        {"report-tool", "run " + J + " --db " + D + " --pdf " + shell_quote(dir / "r.pdf") + " >> " + D, db},
        {"report-tool", "design " + J + " " + shell_quote(dir / "d.png") + " >> " + J, layout},
        {"report-tool", "bands run " + J + " " + shell_quote(dir / "b.brp") + " >> " + J, layout},
        {"report-tool", "builder --layout " + J + " --validate 1 >> " + J, layout},
        {"report-tool", "builder --layout " + J + " --db " + D + " --validate 1 >> " + D, db},
        {"report-builder", "builder --layout " + J + " --validate 1 >> " + J, layout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const std::string before = test_support::read_file(c.kept);
        // Standard input as the case gives it; no display.
        const SplitResult r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                                        shell_quote(test_support::tool_path(c.tool)) + " " + c.args);
        EXPECT_EQ(r.status, 1);
        const std::string says = std::string(c.tool) == "billing-tool" ? "É o arquivo de entrada" : "It is the input";
        // One line in the one form of every tool: "TOOL: FILE: reason".
        EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(test_support::read_file(c.kept), before);
    }
    // Outputs that are other files are written as ever, standard output too,
    // also when an argument names the file standard output goes to as an
    // output (the name standard output has) or as no file at all.
    EXPECT_EQ(run_tool(Tool{"picture-tool", nullptr}, "decode " + G + " " + shell_quote(dir / "frame")).status, 0);
    EXPECT_EQ(run_tool(Tool{"billing-tool", nullptr}, "remessa --bank 237 " + L + " " + shell_quote(dir / "out.rem")).status, 0);
    const std::string listing = dir / "list";
    EXPECT_EQ(run_split("cd " + shell_quote(dir.path()) + " && " + shell_quote(test_support::tool_path("archive-tool")) +
                        " list a.zip > list")
                  .status,
              0);
    EXPECT_NE(test_support::read_file(listing).find("f.txt"), std::string::npos);
    EXPECT_EQ(run_split(shell_quote(test_support::tool_path("picture-tool")) + " decode " + G +
                        " /dev/stdout > " + shell_quote(dir / "via-stdout.ppm"))
                  .status,
              0);
    EXPECT_EQ(test_support::read_file(dir / "via-stdout.ppm").substr(0, 3), "P6\n");
    const SplitResult selected = run_split(shell_quote(test_support::tool_path("sql-tool")) + " --connect " + sqlite +
                                           " --query 'SELECT COUNT(*) AS n FROM orders' >> " +
                                           shell_quote(dir / "count.txt"));
    EXPECT_EQ(selected.status, 0) << selected.err;
    EXPECT_EQ(test_support::read_file(dir / "count.txt"), "n\n0\n");
}

namespace {

// The inode of a file; 0 when there is none.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A folder with one input of every kind the tools read: a page stream, a
// GIF, a PPM, a layout with its database, a file data source naming that
// database, a remittance batch, a title, a query, an archive.
struct Inputs {
    test_support::ScratchDir dir{"tool-inputs"};
    std::string brp = dir / "p.brp", gif = dir / "a.gif", ppm = dir / "a.ppm", layout = dir / "l.json",
                db = dir / "o.db", batch = dir / "lote.json", title = dir / "t.json", query = dir / "q.sql",
                zip = dir / "a.zip", dsn = dir / "o.dsn";
    std::string B = shell_quote(brp), G = shell_quote(gif), P = shell_quote(ppm), J = shell_quote(layout),
                D = shell_quote(db), L = shell_quote(batch), T = shell_quote(title), Q = shell_quote(query),
                Z = shell_quote(zip);
    std::string sqlite = shell_quote("DRIVER=SQLite3;Database=" + db), filedsn = shell_quote("FILEDSN=" + dsn);
    Inputs() {
        test_support::write_file(dsn, "[ODBC]\nDRIVER=SQLite3\nDatabase=" + db + "\n");
        test_support::write_file(ppm, std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
        test_support::write_file(layout, test_support::read_file(test_support::source_path("examples/orders.json")));
        test_support::write_file(batch, test_support::read_file(test_support::source_path("examples/lote-237.json")));
        test_support::write_file(title, test_support::read_file(test_support::source_path("examples/titulo-237.json")));
        test_support::write_file(query, "SELECT 1 AS one");
        test_support::write_file(dir / "f.txt", "text");
        EXPECT_EQ(run(tool("picture-tool") + "save " + P + " " + G).status, 0);
        EXPECT_EQ(run(tool("report-tool") + "pages synth --pages 1 " + B).status, 0);
        EXPECT_EQ(run(tool("archive-tool") + "compress " + Z + " " + shell_quote(dir / "f.txt")).status, 0);
        EXPECT_EQ(run_status("sqlite3 " + D +
                             " 'create table orders(id integer primary key, customer text, total real);"
                             " insert into orders(customer, total) values (1, 2)'"),
                  0);
    }
    static std::string tool(const char* name) {
        return "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " + shell_quote(test_support::tool_path(name)) + " ";
    }
    // A shell command line run in the folder, standard input empty.
    SplitResult run(const std::string& line) const {
        return run_split("cd " + shell_quote(dir.path()) + " && { " + line + "; } </dev/null");
    }
};

}  // namespace

// An output is standard output (or standard error) when its name opens to
// that stream's file, however it is spelt: written through the stream where
// it stands, the shell's own lines around it kept and a `>>` redirect
// appended to, never replaced by a new file. A remittance and an archive,
// written whole or not at all, refuse such a name as they refuse "-".
TEST(ToolConventions, AnOutputThatIsAStandardStreamIsWrittenThroughIt) {
    Inputs in;
    const struct {
        const char* tool;
        std::string before, after;  // the arguments around the output
        std::string starts;         // how the output's bytes start
    } commands[] = {
        {"report-tool", "pages render " + in.B + " 1", "", "\x89PNG"},
        {"report-tool", "pages synth --pages 1", "", ""},
        {"report-tool", "print " + in.B + " --pdf", "", "%PDF"},
        {"report-tool", "run " + in.J + " --db " + in.D + " --pdf", "", "%PDF"},
        {"picture-tool", "decode " + in.G, "", "P6\n"},
        {"picture-tool", "reduce " + in.P, "--method 0", "BM"},
    };
    const std::string log = in.dir / "log.bin";
    for (const auto& c : commands)
        for (const std::string& spelling : std::vector<std::string>{"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "hard", "soft"}) {
            SCOPED_TRACE(std::string(c.tool) + " " + c.before + " " + spelling);
            test_support::write_file(log, "old\n");
            ::unlink((in.dir / "hard").c_str());
            ::unlink((in.dir / "soft").c_str());
            ASSERT_EQ(::link(log.c_str(), (in.dir / "hard").c_str()), 0);
            ASSERT_EQ(::symlink("log.bin", (in.dir / "soft").c_str()), 0);
            const SplitResult r = in.run("{ echo header; " + Inputs::tool(c.tool) + c.before + " " + spelling + " " +
                                         c.after + "; echo footer; } >> log.bin");
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string text = test_support::read_file(log);
            ASSERT_EQ(text.rfind("old\nheader\n", 0), 0u) << text.substr(0, 40);
            ASSERT_GE(text.size(), 18u);
            EXPECT_EQ(text.substr(text.size() - 7), "footer\n");
            const std::string bytes = text.substr(11, text.size() - 18);
            EXPECT_GT(bytes.size(), 8u);
            EXPECT_EQ(bytes.rfind(c.starts, 0), 0u) << bytes.substr(0, 8);
            // The names that led to the log still name it.
            EXPECT_EQ(inode_of(in.dir / "hard"), inode_of(log));
            EXPECT_EQ(::readlink((in.dir / "soft").c_str(), std::array<char, 16>().data(), 16), 7);
        }
    // Standard error by its names likewise.
    for (const std::string& spelling : std::vector<std::string>{"/dev/stderr", "/dev/fd/2"}) {
        SCOPED_TRACE(spelling);
        test_support::write_file(log, "old\n");
        const SplitResult r =
            in.run(Inputs::tool("picture-tool") + "decode " + in.G + " " + spelling + " 2>> log.bin >/dev/null");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(test_support::read_file(log).rfind("old\nP6\n", 0), 0u);
    }
    // Whole or not at all: refused as "-" is, and nothing written.
    for (const std::string& spelling : std::vector<std::string>{"-", "/dev/stdout", "/proc/self/fd/1", "hard"}) {
        for (const std::string& command : {Inputs::tool("billing-tool") + "remessa --bank 237 " + in.L + " " + spelling,
                                          Inputs::tool("archive-tool") + "compress " + spelling + " f.txt"}) {
            SCOPED_TRACE(command);
            test_support::write_file(log, "old\n");
            ::unlink((in.dir / "hard").c_str());
            ASSERT_EQ(::link(log.c_str(), (in.dir / "hard").c_str()), 0);
            const SplitResult r = in.run("{ echo header; " + command + "; echo footer; } >> log.bin");
            EXPECT_EQ(r.status, 0);  // the shell's, after "echo footer"
            EXPECT_EQ(test_support::read_file(log), "old\nheader\nfooter\n");
            EXPECT_NE(r.err.find(spelling), std::string::npos) << r.err;
            EXPECT_EQ(inode_of(in.dir / "hard"), inode_of(log));
        }
    }
}

// No message goes into a file the command reads: standard error appended to
// an input, with standard output or alone, before or after a refusal of the
// command line, writes nothing there, and the status is the one the
// command ends with (1 for a refused output, 2 for a wrong command line).
TEST(ToolConventions, NoMessageGoesIntoAnInput) {
    Inputs in;
    const struct {
        std::string command;
        std::string input;
        int status;
    } cases[] = {
        {Inputs::tool("billing-tool") + "boleto --bank 237 " + in.T + " >> " + in.T + " 2>&1", in.title, 1},
        {Inputs::tool("billing-tool") + "remessa --bank 237 " + in.L + " o.rem >> " + in.L + " 2>&1", in.batch, 1},
        {Inputs::tool("sql-tool") + "--connect " + in.sqlite + " --file " + in.Q + " >> " + in.Q + " 2>&1", in.query, 1},
        {Inputs::tool("picture-tool") + "info " + in.G + " >> " + in.G + " 2>&1", in.gif, 1},
        {Inputs::tool("archive-tool") + "list " + in.Z + " >> " + in.Z + " 2>&1", in.zip, 1},
        {Inputs::tool("report-tool") + "pages info " + in.B + " >> " + in.B + " 2>&1", in.brp, 1},
        {Inputs::tool("picture-tool") + "decode " + in.G + " o.jpg 2>> " + in.G, in.gif, 2},
        {Inputs::tool("picture-tool") + "save " + in.P + " o.gif --delay 99999999 2>> " + in.P, in.ppm, 2},
        {Inputs::tool("billing-tool") + "boleto --bank 9999 " + in.T + " 2>> " + in.T, in.title, 2},
        {Inputs::tool("billing-tool") + "remessa --bank 237 --layout 9 " + in.L + " o.rem 2>> " + in.L, in.batch, 1},
        {Inputs::tool("report-tool") + "pages render " + in.B + " 1 o.jpg 2>> " + in.B, in.brp, 2},
        {Inputs::tool("report-tool") + "run " + in.J + " --pdf a.pdf --pdf b.pdf 2>> " + in.J, in.layout, 2},
        {Inputs::tool("report-tool") + "run " + in.J + " --db " + in.D + " 2>> " + in.D, in.db, 2},
        {Inputs::tool("sql-tool") + "--connect " + in.sqlite + " --file " + in.Q + " --timeout x 2>> " + in.Q, in.query, 2},
        {Inputs::tool("sql-tool") + "--connect " + in.sqlite + " --query 'SELECT' --timeout x 2>> " + in.D, in.db, 2},
        {Inputs::tool("report-builder") + "builder --layout " + in.J + " --validate 2>> " + in.J, in.layout, 2},
        {Inputs::tool("report-tool") + "builder --layout " + in.J + " --validate 2>> " + in.J, in.layout, 2},
        {Inputs::tool("report-preview") + in.B + " a b 2>> " + in.B, in.brp, 2},
        // An option before the files, one the command does not take, the
        // files a connection string names (its file data source, the
        // database in it or in the data source).
        {Inputs::tool("report-preview") + "--title x " + in.B + " 2>> " + in.B, in.brp, 2},
        {Inputs::tool("picture-tool") + "decode --frame 99 " + in.G + " o.ppm 2>> " + in.G, in.gif, 1},
        {Inputs::tool("picture-tool") + "decode --frmae 1 " + in.G + " o.ppm 2>> " + in.G, in.gif, 2},
        {Inputs::tool("report-tool") + "pages render --dpi 300 " + in.B + " 1 o.png 2>> " + in.B, in.brp, 2},
        {Inputs::tool("report-tool") + "eval --db " + in.filedsn + " --sql 'SELECT 1' --each --aggregate 1 2>> " +
             shell_quote(in.dsn),
         in.dsn, 2},
        {Inputs::tool("report-tool") + "eval --db " + in.filedsn + " --sql 'SELECT 1' --each --aggregate 1 2>> " + in.D,
         in.db, 2},
        {Inputs::tool("report-tool") + "eval --db " + in.sqlite + " --sql 'SELECT 1' --each --aggregate 1 2>> " + in.D,
         in.db, 2},
        {Inputs::tool("report-tool") + "run " + in.J + " --db " + in.filedsn + " --pdf a.pdf --pdf b.pdf 2>> " +
             shell_quote(in.dsn),
         in.dsn, 2},
        {Inputs::tool("report-tool") + "builder --db " + in.filedsn + " --validate 2>> " + shell_quote(in.dsn), in.dsn, 2},
        {Inputs::tool("report-builder") + "builder --db " + in.filedsn + " --validate 2>> " + shell_quote(in.dsn), in.dsn, 2},
        {Inputs::tool("sql-tool") + "--connect " + in.filedsn + " --query 'SELECT 1' --timeout x 2>> " + shell_quote(in.dsn),
         in.dsn, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string before = test_support::read_file(c.input);
        EXPECT_EQ(in.run(c.command).status, c.status);
        EXPECT_EQ(test_support::read_file(c.input), before);
    }
}

// A standard descriptor that is closed (`2>&-`) is no slot for the first
// file a command opens: the command reads and writes its files as ever, and
// a write to the closed stream still fails.
TEST(ToolConventions, AClosedStandardStreamTakesNoFile) {
    Inputs in;
    SplitResult r = in.run(Inputs::tool("billing-tool") + "remessa --bank 237 " + in.L + " o.rem 2>&-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test_support::read_file(in.dir / "o.rem").substr(0, 1), "0");
    r = in.run(Inputs::tool("picture-tool") + "decode " + in.G + " o.ppm 2>&-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test_support::read_file(in.dir / "o.ppm").rfind("P6\n", 0), 0u);
    r = in.run(Inputs::tool("report-tool") + "pages info " + in.B + " >&-");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write standard output: Bad file descriptor"), std::string::npos) << r.err;
}

// Standard error is an output too: a command whose standard error is
// appended to a file it reads is refused, says nothing (anything it said
// would go into that file) and leaves the file as it was.
TEST(ToolConventions, StandardErrorIsAnOutputToo) {
    test_support::ScratchDir dir("tool-stderr");
    const std::string db = dir / "o.db", layout = dir / "l.json", batch = dir / "lote.json", brp = dir / "p.brp";
    test_support::write_file(layout, test_support::read_file(test_support::source_path("examples/orders.json")));
    test_support::write_file(batch, test_support::read_file(test_support::source_path("examples/lote-237.json")));
    ASSERT_EQ(run_tool(Tool{"report-tool", nullptr}, "pages synth --pages 2 " + shell_quote(brp)).status, 0);
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " 'create table orders(id integer primary key, customer text, total real);"
                         " insert into orders(customer, total) values (1, 2)'"),
              0);
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    test_support::write_file(dir / "d/a.txt", "a\n");
    test_support::write_file(dir / "d/b.txt", "b\n");
    const std::string D = shell_quote(db), J = shell_quote(layout), L = shell_quote(batch), B = shell_quote(brp);
    const auto tool = [](const char* name) {
        return "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " + shell_quote(test_support::tool_path(name)) + " ";
    };
    struct Case {
        std::string command;
        std::string kept;  // the input that must stay as it was
    };
    const Case cases[] = {
        {tool("report-tool") + "run " + J + " --db " + D + " --pdf " + shell_quote(dir / "r.pdf") + " 2>> " + D, db},
        {tool("report-tool") + "pages info " + B + " 2>> " + B, brp},
        {tool("report-tool") + "eval --db " + D + " --sql 'SELECT * FROM orders' 1 2>> " + D, db},
        {tool("sql-tool") + "--connect " + shell_quote("DRIVER=SQLite3;Database=" + db) + " --query 'SELECT 1' 2>> " + D,
         db},
        {tool("billing-tool") + "boleto --bank 237 " + L + " 2>> " + L, batch},
        {tool("picture-tool") + "info " + L + " 2>> " + L, batch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string before = test_support::read_file(c.kept);
        EXPECT_EQ(run_status("{ " + c.command + "; } </dev/null >/dev/null 2>&1"), 1);
        EXPECT_EQ(test_support::read_file(c.kept), before);
    }
}

// A file the command writes as its own standard output or standard error
// (a log kept in the folder an archive packs, `>> log 2>&1`) is no file of
// the pass: it is left out, said once, and the rest packed.
TEST(ToolConventions, AnArchiveLeavesOutItsOwnLog) {
    test_support::ScratchDir dir("tool-own-log");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    test_support::write_file(dir / "d/a.txt", "a\n");
    test_support::write_file(dir / "d/b.txt", "b\n");
    const std::string archive = shell_quote(test_support::tool_path("archive-tool"));
    // The log found by the folder's scan, or named among the files to pack
    // (the shell's `*`).
    const struct {
        std::string args, redirect, log;
    } cases[] = {
        {"compress ../n.zip .", ">> log.txt 2>&1", "./log.txt"},
        {"compress ../o.zip .", ">> log.txt", "./log.txt"},
        {"compress --events ../e.zip .", ">> log.txt", "./log.txt"},
        {"compress ../s.zip .", "2>> log.txt", "./log.txt"},
        {"compress ../g.zip *", ">> log.txt 2>&1", "log.txt"},
        {"compress ../h.zip a.txt log.txt b.txt", "2>> log.txt", "log.txt"},
        {"compress ../i.zip a.txt log.txt b.txt", ">> log.txt", "log.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " " + c.redirect);
        test_support::write_file(dir / "d/log.txt", "night 1\n");
        const std::string zip = dir / c.args.substr(c.args.find("../") + 3, 5);
        const SplitResult r = run_split("cd " + shell_quote(dir / "d") + " && { " + archive + " " + c.args + " " +
                                        c.redirect + "; } </dev/null");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string log = test_support::read_file(dir / "d/log.txt");
        EXPECT_EQ(log.rfind("night 1\n", 0), 0u);
        const std::string said = "archive-tool: " + c.log + ": left out: it is this command's standard ";
        const std::string written = log + r.err;
        EXPECT_NE(written.find(said), std::string::npos) << written;
        EXPECT_EQ(written.find(said), written.rfind(said)) << written;
        const SplitResult listed = run_split("unzip -Z1 " + shell_quote(zip));
        EXPECT_EQ(listed.status, 0);
        EXPECT_NE(listed.out.find("a.txt\n"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("b.txt\n"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.find("log.txt"), std::string::npos) << listed.out;
    }
}

// A whole-number argument is plain decimal digits inside its range, in every
// tool alike: a blank, a sign of plus, a trailing letter or a number past the
// range is refused (never read as another number), without a crash and
// without an output.
TEST(ToolConventions, WholeNumberArgumentsTakeOnlyPlainDecimals) {
    test_support::ScratchDir dir("tool-numbers");
    const std::string ppm = dir / "in.ppm", gif = dir / "in.gif", layout = dir / "r.json", file = dir / "f.txt";
    test_support::write_file(ppm, std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
    test_support::write_file(layout, R"({"class": "TBandReport", "name": "R"})");
    test_support::write_file(file, "x");
    ASSERT_EQ(run_tool({"picture-tool", nullptr}, "save " + shell_quote(ppm) + " " + shell_quote(gif)).status, 0);
    struct Case {
        const char* tool;
        std::string before, after;  // the arguments around the number
        std::string output;         // what a refused run must not make
    };
    const std::string brp = dir / "p.brp", memory = shell_quote("DRIVER=SQLite3;Database=:memory:");
    ASSERT_EQ(run_tool({"report-tool", nullptr}, "pages synth --pages 2 " + shell_quote(brp)).status, 0);
    const std::string B = shell_quote(brp), P = shell_quote(ppm);
    // Every whole-number argument of every tool (their parsers: git grep
    // bounded_integer; no tool reads a number with atoi, stol or strtol).
    const Case cases[] = {
        {"archive-tool", "compress --threads", shell_quote(dir / "z.zip") + " " + shell_quote(file), dir / "z.zip"},
        {"sql-tool", "--connect " + memory + " --query 'SELECT 1' --login-timeout", "", ""},
        {"sql-tool", "--connect " + memory + " --query 'SELECT 1' --timeout", "", ""},
        {"picture-tool", "save " + P + " " + shell_quote(dir / "s.gif") + " --delay", "", dir / "s.gif"},
        {"picture-tool", "save " + P + " " + shell_quote(dir / "s.gif") + " --loop", "", dir / "s.gif"},
        {"picture-tool", "save " + P + " " + shell_quote(dir / "s.gif") + " --disposal", "", dir / "s.gif"},
        {"picture-tool", "save " + P + " " + shell_quote(dir / "s.gif") + " --method", "", dir / "s.gif"},
        {"picture-tool", "reduce " + P + " " + shell_quote(dir / "r.bmp") + " --method", "", dir / "r.bmp"},
        {"billing-tool", "digit mod11 12345", "", ""},
        {"billing-tool", "digit scheme mod11 12345", "", ""},
        {"billing-tool", "boleto --bank 237 --installation", shell_quote(test_support::source_path("examples/titulo-237.json")), ""},
        {"report-tool", "print " + B + " --pdf " + shell_quote(dir / "p.pdf") + " --copies", "", dir / "p.pdf"},
        {"report-tool", "print " + B + " --pdf " + shell_quote(dir / "p.pdf") + " --duplex", "", dir / "p.pdf"},
        {"report-tool", "print " + B + " --pdf " + shell_quote(dir / "p.pdf") + " --last 1 --first", "", dir / "p.pdf"},
        {"report-tool", "print " + B + " --pdf " + shell_quote(dir / "p.pdf") + " --first 1 --last", "", dir / "p.pdf"},
        {"report-tool", "pages render " + B, shell_quote(dir / "r.png"), dir / "r.png"},
        {"report-tool", "pages render " + B + " 1 " + shell_quote(dir / "r.png") + " --dpi", "", dir / "r.png"},
        {"report-tool", "pages extract " + B, shell_quote(dir / "e.emf"), dir / "e.emf"},
        {"report-tool", "pages synth --pages", shell_quote(dir / "s.brp"), dir / "s.brp"},
        {"report-tool", "pages synth --pages 1 --memory-limit", shell_quote(dir / "s.brp"), dir / "s.brp"},
        {"picture-tool", "decode " + shell_quote(gif) + " " + shell_quote(dir / "o.ppm") + " --frame", "",
         dir / "o.ppm"},
        {"picture-tool", "draw " + shell_quote(gif), "4 FFFFFF " + shell_quote(dir / "d.ppm"), dir / "d.ppm"},
        {"billing-tool", "format abc", "", ""},
        {"report-tool", "bands run " + shell_quote(layout) + " " + shell_quote(dir / "b.brp"), "", dir / "b.brp"},
        {"report-tool", "design " + shell_quote(layout) + " " + shell_quote(dir / "d.png") + " --zoom", "",
         dir / "d.png"},
    };
    for (const Case& c : cases)
        for (const char* number : {" 3", "+3", "3x", "0x3", "99999999999999999999"}) {
            SCOPED_TRACE(std::string(c.tool) + " " + c.before + " '" + number + "'");
            const SplitResult r = run_tool({c.tool, nullptr}, c.before + " " + shell_quote(number) + " " + c.after);
            EXPECT_NE(r.status, 0) << r.out;
            EXPECT_LT(r.status, 128) << r.err;
            EXPECT_FALSE(r.err.empty());
            if (std::string(c.tool) == "picture-tool") {
                // A wrong invocation: the first line names the refused text, the usage follows, status 2.
                EXPECT_EQ(r.status, 2) << r.err;
                const std::string first = r.err.substr(0, r.err.find('\n'));
                EXPECT_EQ(first.rfind("picture-tool: ", 0), 0u) << r.err;
                EXPECT_NE(first.find(number), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("\nusage: picture-tool"), std::string::npos) << r.err;
            }
            if (!c.output.empty()) {
                EXPECT_NE(access(c.output.c_str(), F_OK), 0);
            }
        }
}

// A link, FIFO or file another account put in a shared folder (sticky and
// writable by all, as /tmp) is not followed or written, whatever the
// machine's fs.protected_* settings: the command fails, naming it, and the
// file the link leads to stays as it was; no reader waiting on the FIFO gets
// a byte. A link on the way to the output counts as much as one at its
// name. The account's own link there is followed as ever.
TEST(ToolConventions, AnotherAccountsLinkOrFifoInASharedFolderIsNotWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another account";
    Inputs in;
    const std::string shared = in.dir / "shared", victim = in.dir / "notes.txt", victim_dir = in.dir / "keep";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(victim_dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((in.dir / "own").c_str(), 0755), 0);
    const uid_t other = 65534;  // nobody: neither the tool's account (root) nor the folder's
    const auto plant = [&](const std::string& name, const std::string& target) {
        const std::string path = shared + "/" + name;
        ::unlink(path.c_str());
        EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        EXPECT_EQ(::lchown(path.c_str(), other, other), 0);
    };
    plant("out", victim);
    plant("folder", victim_dir);
    plant("next", victim);
    // This account's own link, in its own folder, leading to the plant.
    ASSERT_EQ(::symlink((shared + "/next").c_str(), (in.dir / "own/out").c_str()), 0);
    const struct {
        const char* tool;
        std::string args;  // OUT: the output
    } commands[] = {
        {"report-tool", "run " + in.J + " --db " + in.D + " --pdf OUT"},
        {"report-tool", "print " + in.B + " --pdf OUT"},
        {"report-tool", "pages render " + in.B + " 1 OUT"},
        {"report-tool", "pages extract " + in.B + " 1 OUT"},
        {"report-tool", "pages synth --pages 1 OUT"},
        {"report-tool", "design " + in.J + " OUT"},
        {"report-tool", "bands run " + in.J + " OUT 1"},
        {"picture-tool", "decode " + in.G + " OUT"},
        {"picture-tool", "save " + in.P + " OUT"},
        {"billing-tool", "remessa --bank 237 " + in.L + " OUT"},
    };
    const struct {
        std::string output, planted;  // what the command names, and the plant the message names
    } ways[] = {
        {shared + "/out", shared + "/out"},
        {in.dir / "own/out", shared + "/next"},
        {shared + "/folder/out", shared + "/folder"},
    };
    test_support::write_file(victim, "the victim's notes\n");
    for (const auto& c : commands)
        for (const auto& way : ways) {
            std::string args = c.args;
            args.replace(args.find("OUT"), 3, shell_quote(way.output));
            SCOPED_TRACE(std::string(c.tool) + " " + args);
            const SplitResult r = in.run(Inputs::tool(c.tool) + args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string(c.tool) + ": " + way.output + ": The link \"" + way.planted +
                                      "\" belongs to another account (nobody) in the shared folder \"" + shared +
                                      "\" (sticky, writable by all): it is not followed\n",
                                  0),
                      0u)
                << r.err;
            EXPECT_EQ(test_support::read_file(victim), "the victim's notes\n");
            EXPECT_EQ(::access((victim_dir + "/out").c_str(), F_OK), -1);
        }
    // A folder of glyphs reached through the plant.
    SplitResult r = in.run(Inputs::tool("interbase-tool") + "glyphs " + shell_quote(shared + "/folder"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("The link \"" + shared + "/folder\" belongs to another account"), std::string::npos) << r.err;
    EXPECT_EQ(test_support::capture("ls -A " + shell_quote(victim_dir)), "");

    // Another account's FIFO and file there are not written.
    const std::string fifo = shared + "/fifo", file = shared + "/file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chown(fifo.c_str(), other, other), 0);
    test_support::write_file(file, "theirs\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chown(file.c_str(), other, other), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const auto& [output, kind] : {std::pair{fifo, "FIFO"}, std::pair{file, "file"}}) {
        SCOPED_TRACE(output);
        r = in.run(Inputs::tool("picture-tool") + "decode " + in.G + " " + shell_quote(output));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "picture-tool: " + output + ": The " + kind + " \"" + output +
                             "\" belongs to another account (nobody) in the shared folder \"" + shared +
                             "\" (sticky, writable by all): it is not written\n");
    }
    char got[64];
    EXPECT_LE(::read(reader, got, sizeof got), 0);
    ::close(reader);
    EXPECT_EQ(test_support::read_file(file), "theirs\n");

    // The account's own link in the shared folder is followed.
    ASSERT_EQ(::symlink((in.dir / "mine.ppm").c_str(), (shared + "/mine").c_str()), 0);
    r = in.run(Inputs::tool("picture-tool") + "decode " + in.G + " " + shell_quote(shared + "/mine"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_support::read_file(in.dir / "mine.ppm").rfind("P6\n", 0), 0u);
}

namespace {

// What the process list shows of a tool's command line (/proc/PID/cmdline,
// its words joined by blanks) while the tool waits on a login: a server on
// loopback takes the connection and never answers. PORT in `args` is the
// server's port. Empty when the tool never connected.
std::string shown_while_logging_in(const char* tool, std::string args) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(server, 4) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return {};
    for (std::size_t p = args.find("PORT"); p != std::string::npos; p = args.find("PORT"))
        args.replace(p, 4, std::to_string(ntohs(at.sin_port)));
    const std::string line = "cd " + shell_quote(test_support::process_dir()) +
                             " && exec env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                             shell_quote(test_support::tool_path(tool)) + " " + args + " </dev/null >/dev/null 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    pollfd waiting{server, POLLIN, 0};
    // (A bound for a tool that never connects, not a measure of time.)
    if (pid > 0 && ::poll(&waiting, 1, 300000) == 1) {
        const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        shown = test_support::read_file("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : shown)
            if (c == '\0') c = ' ';
        if (connection >= 0) ::close(connection);
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(server);
    return shown;
}

}  // namespace

// A password given in a connection string on the command line is not left
// for the process list: each tool that takes one blanks its characters in
// its own argument memory as it starts, in either form of string, and still
// logs in with it.
TEST(ToolConventions, APasswordOnTheCommandLineLeavesTheProcessList) {
    Inputs in;
    const std::string sql_server =
        "'Data Source=127.0.0.1,PORT;Initial Catalog=shop;User ID=clerk;Password=\"s3cret;word\"'";
    const std::string odbc = "'DRIVER=FreeTDS;Server=127.0.0.1;Port=PORT;UID=clerk;PWD={s3cret;word}'";
    const struct {
        const char* tool;
        std::string args;
    } cases[] = {
        {"sql-tool", "--connect " + sql_server + " --query 'SELECT 1'"},
        {"sql-tool", "--connect " + odbc + " --query 'SELECT 1'"},
        {"report-tool", "eval --db " + sql_server + " --sql 'SELECT 1 AS n' 1"},
        {"report-tool", "eval --db " + odbc + " --sql 'SELECT 1 AS n' 1"},
        {"report-tool", "run " + in.J + " --db " + odbc + " --pdf " + shell_quote(in.dir / "r.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const std::string shown = shown_while_logging_in(c.tool, c.args);
        ASSERT_NE(shown, "");
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(";word"), std::string::npos) << shown;
        // The rest of the line is shown as it was given.
        EXPECT_NE(shown.find("127.0.0.1"), std::string::npos) << shown;
        EXPECT_NE(shown.find("clerk;P"), std::string::npos) << shown;
    }
}

// Nor does a usage error show it: an option written with its string
// joined to it ("--connect=...", not taken) or a string given where no
// argument goes is shown with the password's characters blanked, as the
// process list shows it.
TEST(ToolConventions, AUsageErrorShowsNoPassword) {
    Inputs in;
    const std::string string = "DRIVER=SQLite3;Database=shop.db;PWD={s3cret;word}";
    const struct {
        const char* tool;
        std::string args;
    } cases[] = {
        {"sql-tool", shell_quote("--connect=" + string) + " --query 'SELECT 1'"},
        {"sql-tool", "--query 'SELECT 1' " + shell_quote(string)},
        {"report-tool", "eval " + shell_quote("--db=" + string) + " 1"},
        {"report-tool", "run " + in.J + " " + shell_quote("--db=" + string) + " --pdf r.pdf"},
        {"report-tool", "run " + in.J + " --pdf r.pdf " + shell_quote("-" + string)},
        {"report-builder", shell_quote("--db=" + string)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = in.run(Inputs::tool(c.tool) + c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Database=shop.db;PWD="), std::string::npos) << r.err;
    }
}

// A stored page stream that is a FIFO is refused at once by every command
// that reads one, as archive-tool refuses one, never waited on for a writer
// that may never come; it stays a FIFO.
TEST(ToolConventions, APageStreamThatIsAFifoIsRefused) {
    Inputs in;
    const std::string fifo = in.dir / "fifo.brp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* tool;
        std::string args;
    } cases[] = {
        {"report-tool", "pages info fifo.brp"},
        {"report-tool", "pages render fifo.brp 1 o.png"},
        {"report-tool", "pages find fifo.brp Page"},
        {"report-tool", "print fifo.brp --pdf o.pdf"},
        {"report-tool", "preview fifo.brp"},
        {"report-preview", "fifo.brp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        // (timeout ends a command that waits for a writer.)
        const SplitResult r = in.run("timeout 60 " + Inputs::tool(c.tool) + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(c.tool) + ": fifo.brp: not a regular file\n");
        struct stat st {};
        EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_EQ(::access((in.dir / "o.pdf").c_str(), F_OK), -1);
    }
}

// A command that reads standard input says so when standard input is
// closed (`<&-`), with a failing status, and writes nothing: a closed
// standard input is never read as an empty one.
TEST(ToolConventions, AClosedStandardInputIsNoEmptyInput) {
    Inputs in;
    const struct {
        const char* tool;
        std::string args;
        const char* named;
    } cases[] = {
        {"report-tool", "pages code", "standard input"},
        {"report-tool", "pages decode", "standard input"},
        {"billing-tool", "digit --batch", "entrada padrão"},
        {"billing-tool", "boleto --bank 237 -", "entrada padrão"},
        {"billing-tool", "retorno --bank 237 -", "entrada padrão"},
        {"billing-tool", "remessa --bank 237 - o.rem", "entrada padrão"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const SplitResult r = in.run(Inputs::tool(c.tool) + c.args + " <&-");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.tool) + ": " + c.named + ": Bad file descriptor\n");
        EXPECT_EQ(::access((in.dir / "o.rem").c_str(), F_OK), -1);
    }
    // Standard input that is there, empty, is read as ever.
    const SplitResult empty = in.run(Inputs::tool("billing-tool") + "digit --batch");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");
}
