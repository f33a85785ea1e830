#include "platform/os/ToolOptions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/InputFile.h"
#include "tests/support/TestSupport.h"

TEST(ToolOptions, BoundedIntegerTakesPlainDecimalsInsideTheBounds) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* text;
        std::int64_t min, max;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"3", 1, 10, 3},
        {"-4", -10, 10, -4},
        {"0", 0, 0, 0},
        {"007", 0, 10, 7},
        {"10", 1, 10, 10},
        {"11", 1, 10, std::nullopt},
        {"0", 1, 10, std::nullopt},
        {" 3", 0, 10, std::nullopt},
        {"3 ", 0, 10, std::nullopt},
        {"+3", 0, 10, std::nullopt},
        {"3x", 0, 10, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"-", -10, 10, std::nullopt},
        {"--3", -10, 10, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"9223372036854775807", lo, hi, hi},
        {"-9223372036854775808", lo, hi, lo},
        {"9223372036854775808", lo, hi, std::nullopt},
        {"2147483648", 0, 2147483647, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::bounded_integer(c.text, c.min, c.max), c.want) << '"' << c.text << '"';
}

// Standard output is an output: a file it goes into is refused as an input
// by the named-output check and by every reader that opens a file by name.
TEST(ToolOptions, TheFileStandardOutputGoesIntoIsNeverAnInput) {
    test_support::ScratchDir dir("tool-options");
    const std::string out = dir / "out.txt", other = dir / "other.txt";
    test_support::write_file(out, "kept\n");
    test_support::write_file(other, "other\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a child of its own: standard output appended to out.txt.
        const int fd = ::open(out.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(100);
        int failures = 0;
        auto refused = [&](int bit, const std::function<void()>& read) {
            try {
                read();
                failures |= bit;
            } catch (const EFCreateError& e) {
                if (e.Message() != "Cannot create file \"standard output\". It is the input \"" + out + "\"" &&
                    e.Message() != "Cannot create file \"standard output\". It is the input \"standard input\"")
                    failures |= bit;
            } catch (...) {
                failures |= bit;
            }
        };
        refused(1, [&] { os::InputFile in(out); });
        refused(2, [&] { (void)os::read_file(out); });
        refused(4, [&] { os::FileBytes bytes(out); });
        refused(8, [&] { TFileStream stream(out, fmOpenRead); });
        refused(16, [&] { (void)TFileStream::TryOpen(out, fmOpenReadWrite); });
        refused(32, [&] { os::refuse_output_over_inputs(other, {out}); });
        const int in = ::open(out.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) ::_exit(101);
        refused(64, [&] { os::InputFile standard_input("-"); });
        // Other files are read as ever, and out.txt may still be written.
        try {
            os::InputFile fine(other);
            if (os::read_file(other) != "other\n") failures |= 128;
            TFileStream written(out, fmOpenWrite);
        } catch (...) {
            failures |= 128;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test_support::read_file(out), "kept\n");
}

// A text shown in a tool's line: C0 controls and DEL as ^X and ^?, the C1
// controls as M-^X whether they come as UTF-8 characters or as bytes outside
// one; every other character, and a byte of another code page, as it is.
TEST(ToolOptions, ShownTextEscapesEveryControlCharacter) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\x1b[31mred", "a^[[31mred"},
        {"line\nfeed\ttab\x7f", "line^Jfeed^Itab^?"},
        {"csi\xc2\x9b" "31m", "csiM-^[31m"},
        {"osc\xc2\x9d" "0;t\x07", "oscM-^]0;t^G"},
        {"\xc2\x80 \xc2\x9f", "M-^@ M-^_"},
        {"lone \x9b byte", "lone M-^[ byte"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa6 \xc2\xa0nbsp", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa6 \xc2\xa0nbsp"},
        {"latin-1 caf\xe9", "latin-1 caf\xe9"},
        {"overlong \xc0\x9b", "overlong \xc0M-^["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(os::shown_text(c.text), c.shown);
    }
}
