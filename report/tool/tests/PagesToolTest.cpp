// `report-tool pages`: streams made by synth checked by the struct walker,
// pages read by the EMF tools of other programs, rendering against the
// canvas, and the coder against the reference coder.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/graphics/qt/QtCanvas.h"
#include "report/pages/SamplePage.h"
#include "tests/support/TestSupport.h"

using namespace test_support;

namespace {

std::string tool() { return "QT_QPA_PLATFORM=offscreen " + tool_path("report-tool") + " pages "; }

}  // namespace

TEST(PagesTool, SynthStreamsPassTheStructWalker) {
    ScratchDir dir("brp-tool");
    struct Case {
        const char* options;
        const char* compressed;
    } cases[] = {
        {"", "no"}, {"--compress", "yes"}, {"--memory-limit 0", "no"}, {"--compress --memory-limit 5000", "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::string file = dir / "s.brp";
        ASSERT_EQ(run_status(tool() + "synth --pages 7 " + c.options + " " + file), 0);
        auto walk = run(oracle_command("brp_walk.py") + " " + file + " --pages 7 --compressed " + c.compressed);
        EXPECT_EQ(walk.status, 0) << walk.output;
        auto info = run(tool() + "info " + file);
        EXPECT_EQ(info.status, 0);
        EXPECT_NE(info.output.find(std::string("compressed: ") + c.compressed), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("pages: 7\npage 1: record at 128, "), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("page 7: "), std::string::npos);
    }
    ASSERT_EQ(run_status(tool() + "synth --pages 0 " + (dir / "empty.brp")), 0);
    auto walk = run(oracle_command("brp_walk.py") + " " + (dir / "empty.brp") + " --pages 0");
    EXPECT_EQ(walk.status, 0) << walk.output;
    EXPECT_NE(run(tool() + "info " + (dir / "empty.brp")).output.find("pages: 0"), std::string::npos);
}

TEST(PagesTool, ExtractedPagesAreEnhancedMetafilesToOtherTools) {
    ScratchDir dir("brp-tool");
    std::string file = dir / "s.brp", emf = dir / "p2.emf";
    ASSERT_EQ(run_status(tool() + "synth --pages 3 --compress " + file), 0);
    ASSERT_EQ(run_status(tool() + "extract " + file + " 2 " + emf), 0);
    EXPECT_NE(capture("file -b " + emf).find("Windows Enhanced Metafile"), std::string::npos);
    std::string dump = capture("printemf " + emf + " 2>/dev/null");
    EXPECT_NE(dump.find("EXTTEXTOUTW"), std::string::npos);
    // The page's picture: an EMR_STRETCHDIBITS record (type 81).
    const std::string bytes = read_file(emf);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    int pictures = 0;
    for (std::size_t at = 0; at + 8 <= bytes.size() && le32(at + 4) >= 8; at += le32(at + 4)) pictures += le32(at) == 81;
    EXPECT_EQ(pictures, 1);
    EXPECT_NE(dump.find("Demonstrativo de cobrança - página 2"), std::string::npos);
    ASSERT_EQ(run_status("emf2svg-conv -i " + emf + " -o " + (dir / "p2.svg") + " 2>/dev/null"), 0);
    std::string svg = read_file(dir / "p2.svg");
    EXPECT_NE(svg.find("Título 200"), std::string::npos);
    EXPECT_NE(svg.find("Total da página 2"), std::string::npos);
}

TEST(PagesTool, RenderedPageMatchesThePageDrawnOnTheCanvas) {
    ScratchDir dir("brp-tool");
    std::string file = dir / "s.brp", png = dir / "p3.png";
    ASSERT_EQ(run_status(tool() + "synth --pages 4 --compress " + file), 0);
    ASSERT_EQ(run_status(tool() + "render " + file + " 3 " + png), 0);
    QImage want(report::kSamplePageWidth, report::kSamplePageHeight, QImage::Format_RGB32);
    want.fill(Qt::white);
    {
        graphics::qt::GraphicsScope qt;
        QPainter p(&want);
        graphics::qt::QtCanvas canvas(p);
        report::draw_sample_page(canvas, 3);
    }
    QImage got(QString::fromStdString(png));
    ASSERT_EQ(got.size(), want.size());
    got = got.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(differ, 0);
    ASSERT_EQ(run_status(tool() + "render " + file + " 3 " + png + " --dpi 48"), 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(397, 562));
}

TEST(PagesTool, CodeAndDecodeAgreeWithTheReferenceCoder) {
    ScratchDir dir("brp-tool");
    std::string plain = dir / "plain", payload = dir / "payload", back = dir / "back";
    ASSERT_EQ(run_status(tool() + "synth --pages 2 " + (dir / "s.brp")), 0);
    ASSERT_EQ(run_status(tool() + "code < " + (dir / "s.brp") + " > " + payload), 0);
    ASSERT_EQ(run_status(tool() + "decode < " + payload + " > " + back), 0);
    EXPECT_EQ(read_file(back), read_file(dir / "s.brp"));
    std::string code = read_file(payload);
    ASSERT_GE(code.size(), 4u);
    ASSERT_EQ(run_status(oracle_command("splay_coder.py") + " code < " + (dir / "s.brp") + " > " + plain), 0);
    EXPECT_EQ(code.substr(4), read_file(plain));
    // A payload cut short is refused, with nothing on standard output.
    write_file(payload, code.substr(0, code.size() / 2));
    auto cut = run_split(tool() + "decode < " + payload);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find("Stream read error"), std::string::npos);
}

// From a pipe the coder reads to the end, as from a file: the same payload
// (the plain size first), and decode takes its payload from a pipe too.
TEST(PagesTool, CodeAndDecodeReadPipesToTheEnd) {
    ScratchDir dir("brp-pipe");
    ASSERT_EQ(run_status(tool() + "synth --pages 3 " + (dir / "s.brp")), 0);
    const std::string big = read_file(dir / "s.brp");
    const struct {
        const char* name;
        std::string plain;
    } cases[] = {{"three bytes", "abc"}, {"empty", ""}, {"a page stream", big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "plain", c.plain);
        const auto from_file = run_split(tool() + "code < " + (dir / "plain"));
        const auto from_pipe = run_split("cat " + (dir / "plain") + " | " + tool() + "code");
        ASSERT_EQ(from_file.status, 0) << from_file.err;
        ASSERT_EQ(from_pipe.status, 0) << from_pipe.err;
        EXPECT_EQ(from_pipe.out, from_file.out);
        ASSERT_GE(from_pipe.out.size(), 4u);
        EXPECT_EQ(from_pipe.out.substr(0, 4),
                  std::string({char(c.plain.size() & 0xFF), char((c.plain.size() >> 8) & 0xFF),
                               char((c.plain.size() >> 16) & 0xFF), char(c.plain.size() >> 24)}));
        write_file(dir / "payload", from_pipe.out);
        const auto back = run_split("cat " + (dir / "payload") + " | " + tool() + "decode");
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, c.plain);
    }
    // The three bytes as coded by the reference coder.
    EXPECT_EQ(run_split("printf abc | " + tool() + "code | od -An -tx1").out, " 03 00 00 00 46 3d 01\n");
}

TEST(PagesTool, BadArgumentsAndFilesGetClearErrors) {
    ScratchDir dir("brp-tool");
    std::string file = dir / "s.brp";
    ASSERT_EQ(run_status(tool() + "synth --pages 2 " + file), 0);
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "usage"},
        {"synth --pages x " + file, 2, "usage"},
        {"extract " + file + " 3 " + (dir / "x.emf"), 1, "Page 3 is not in 1..2"},
        {"extract " + file + " 0 " + (dir / "x.emf"), 1, "Page 0 is not in 1..2"},
        {"info " + (dir / "missing.brp"), 1, "missing.brp: No such file or directory"},
        {"render " + file + " 1 " + (dir / "x.png") + " --dpi 0", 2, "usage"},
        {"extract " + file + " 1 " + (dir / "no/x.emf"), 1, "no/x.emf: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = run_split(tool() + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(std::ifstream(dir / "x.emf").good());
}

// The creation time a stream's header stores (the double at offset 16) is
// shown as a date and time, or, when it is no date (NaN, infinite, a day
// count outside the years 1 to 9999), as what it is.
TEST(PagesTool, ACreationTimeThatIsNoDateIsShownAsSuch) {
    ScratchDir dir("brp-tool");
    const std::string file = dir / "s.brp";
    ASSERT_EQ(run_status(tool() + "synth --pages 1 " + file), 0);
    const std::string stream = read_file(file);
    const struct {
        double created;
        const char* shown;
    } cases[] = {
        {45356.5, "2024-03-05 12:00:00"}, {std::nan(""), "not a date (NAN)"}, {-HUGE_VAL, "not a date (-INF)"},
        {1e300, "not a date (1E300)"},    {2958466, "not a date (2958466)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string patched = stream;
        std::memcpy(patched.data() + 16, &c.created, sizeof c.created);  // little-endian, as the header
        write_file(file, patched);
        const auto r = run_split(tool() + "info " + file);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\ncreated: ") + c.shown + "\ncompressed: no\npages: 1\n"), std::string::npos)
            << r.out;
    }
}

// A page is a sheet of paper: one whose frame asks for more than the largest
// paper (a 5 m square page) is refused with a message before any picture of
// it is made, at any resolution; a real page renders as ever.
TEST(PagesTool, ARenderIsBoundByTheLargestPaper) {
    ScratchDir dir("brp-tool");
    const std::string file = dir / "s.brp", huge = dir / "huge.brp";
    ASSERT_EQ(run_status(tool() + "synth --pages 1 " + file), 0);
    // The page's frame (0.01 mm, the EMF header's rclFrame) made 20000 pixels square.
    ASSERT_EQ(run_status("python3 -c " + shell_quote("import struct, sys\n"
                                                     "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                                     "emf = b.index(b' EMF') - 40\n"
                                                     "struct.pack_into('<4i', b, emf + 24, 0, 0, 529166, 529166)\n"
                                                     "open(sys.argv[2], 'wb').write(b)\n") +
                         " " + shell_quote(file) + " " + shell_quote(huge)),
              0);
    ASSERT_NE(capture(tool() + "info " + shell_quote(huge)).find("20000 x 20000 pixels"), std::string::npos);
    for (const char* dpi : {"", " --dpi 10"}) {
        SCOPED_TRACE(dpi);
        const SplitResult r = run_split(tool() + "render " + shell_quote(huge) + " 1 " + shell_quote(dir / "x.png") + dpi);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "report-tool: " + huge + ": page 1 is 5292 x 5292 mm, larger than any paper (at most 841 x 1189 mm)\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    }
    EXPECT_EQ(run_status(tool() + "render " + shell_quote(file) + " 1 " + shell_quote(dir / "x.png") + " --dpi 300"), 0);
}

// Every file report-tool pages writes gets the usual permissions; whatever it
// prints must reach standard output, or the run fails.
TEST(PagesTool, OutputsGetTheUsualPermissionsAndAFullStandardOutputFails) {
    ScratchDir dir("brp-modes");
    const std::string brp = dir / "s.brp";
    ASSERT_EQ(run_status(tool() + "synth --pages 2 " + shell_quote(brp)), 0);
    struct Case {
        const char* out;
        std::string args;
    } cases[] = {
        {"t.brp", "synth --pages 2"},
        {"p.emf", "extract " + shell_quote(brp) + " 1"},
        {"p.png", "render " + shell_quote(brp) + " 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = dir / c.out;
        const OutputModes modes = output_modes(tool() + c.args + " " + shell_quote(out) + " 2>/dev/null", out);
        EXPECT_EQ(modes.made, 0644);
        EXPECT_EQ(modes.replaced, 0664);
    }
    const SplitResult full = run_split(tool() + "info " + shell_quote(brp) + " >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("report-tool: cannot write standard output: No space left on device\n"), std::string::npos)
        << full.err;
}

// A run ended by SIGTERM leaves neither its spilled page stream nor a
// half-written output behind.
TEST(PagesTool, ASignalLeavesNoTemporaryFile) {
    ScratchDir dir("brp-signal");
    const std::string program = tool_path("report-tool"), out = dir / "out.brp";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "pages", "synth", "--pages", "100000", "--memory-limit", "0",
                out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool spilled = false;
    for (int i = 0; i < 1000 && !spilled; ++i) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) spilled = spilled || !e.is_directory();
        if (!spilled) ::usleep(10000);
    }
    EXPECT_TRUE(spilled);
    ::usleep(100000);  // past the moment the file is made and registered
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (!e.is_directory()) ADD_FAILURE() << "left: " << e.path();  // Qt may make its runtime folder here
}

// The help shows what each command takes: `pages --help` and `pages render
// --help` every pages command with its arguments, `--help` the support
// tables, pages find and several layouts in one run.
TEST(PagesTool, HelpShowsTheArgumentsOfEachCommand) {
    const std::string report_tool = tool_path("report-tool");
    for (const char* args : {"pages --help", "pages render --help"}) {
        SCOPED_TRACE(args);
        const SplitResult r = run_split(report_tool + " " + args);
        EXPECT_EQ(r.status, 0);
        for (const char* line : {"pages info FILE", "pages extract FILE N OUT.emf", "pages render FILE N OUT.png [--dpi D]",
                                 "pages find FILE TEXT [--match-case]", "pages code < PLAIN > PAYLOAD",
                                 "pages decode < PAYLOAD > PLAIN", "pages synth --pages N"}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
    }
    const SplitResult all = run_split(report_tool + " --help");
    for (const char* shown : {"support messages|papers|pdf-defaults|glyphs", "pages find FILE TEXT",
                              "run LAYOUT.json [LAYOUT.json]..."}) {
        EXPECT_NE(all.out.find(shown), std::string::npos) << shown << "\n" << all.out;
    }
}
