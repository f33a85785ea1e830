/*
 * Unit tests, run with GoogleTest, for the core helpers for strings, numbers, currency, Format,
 * file names and files. Most tests are tables of inputs and expected results. A loop walks each
 * table and tags every failure with its input, and the rejected cases also check the exception
 * type and its exact message. Two sweep tests compare the library's decimal rounding and its
 * FormatFloat masks against reference rules built on snprintf. They cover fixed edge values plus
 * seeded random values, so every run repeats the same inputs. The file test works in a folder
 * named after the process id and removes it at the end.
 */
#include "platform/core/SysUtils.h"
#include "platform/core/detail/Decimal.h"
#include "platform/core/detail/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

// Message() and what() both return the text the exception was built with, so a catch of the base
// Exception can use either one.
TEST(Exception, CarriesItsMessage) {
    try {
        throw EConvertError("Stream read error");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

// The accepted forms are leading spaces, a sign, leading zeros, and hex marked by '$', 'x', 'X',
// '0x' or '0X'. Hex wraps within 32 bits, so "$FFFFFFFF" reads as -1 while "$100000000" is out of
// range. The rejected forms are trailing spaces, a leading tab, inner spaces, fractions, a bare
// sign or prefix, and decimal values outside int.
TEST(StrToInt, ReadsAsTheClassLibrary) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},          {"42", true, 42},          {"  42", true, 42},
        {"-7", true, -7},        {"+7", true, 7},           {"007", true, 7},
        {"$1F", true, 31},       {"x1f", true, 31},         {"X10", true, 16},
        {"0x10", true, 16},      {"0X10", true, 16},        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"$100000000", false, 0},
        {"", false, 0},          {"   ", false, 0},          {"42 ", false, 0},
        {"4 2", false, 0},       {"1.0", false, 0},         {"A", false, 0},
        {"-", false, 0},         {"$", false, 0},           {"0x", false, 0},
        {"\t1", false, 0},
    };
    for (const auto& c : cases) {
        // -99 is a sentinel, so a case that should succeed cannot pass by leaving v untouched.
        int v = -99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // Each rejected text must also make StrToInt throw with the text quoted in its message,
        // and must make StrToIntDef return the given default.
        if (!c.ok) {
            try {
                StrToInt(c.text);
                // This line is reached only when StrToInt returned instead of throwing.
                ADD_FAILURE() << c.text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
            }
            EXPECT_EQ(StrToIntDef(c.text, 5), 5);
        }
    }
}

// The 64-bit reader takes both ends of the int64 range in decimal and wraps a full 16-digit hex
// value to -1. One past INT64_MAX throws, and the Def variant returns its default on bad text.
TEST(StrToInt64, CoversTheWholeRange) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("x", 3), 3);
}

// IntToHex pads to at least the given number of digits and never truncates. A negative value is
// written in 64-bit two's complement, so -1 gives sixteen F's.
TEST(IntToStr, AndHex) {
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

// Reading does not depend on the locale: '.' is the decimal separator and surrounding spaces are
// allowed. A comma, a bare exponent, a second point and an overflowing exponent are all rejected.
TEST(FloatText, ReadsAndWritesWithoutTheLocale) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } reads[] = {
        {"1.5", true, 1.5},  {" -2.25 ", true, -2.25}, {"1e3", true, 1000}, {"1.5E-2", true, 0.015},
        {".5", true, 0.5},   {"5.", true, 5},          {"+3", true, 3},     {"", false, 0},
        {"1,5", false, 0},   {"1e", false, 0},         {"abc", false, 0},   {"1.2.3", false, 0},
        {"1e999", false, 0},
    };
    for (const auto& c : reads) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    try {
        StrToFloat("x");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
    }
    // FloatToStr writes up to 15 significant digits and drops trailing zeros. It switches to the
    // exponent form at large or small magnitudes: 1e15 and 1e-5 take it, while 0.0001 and
    // 123456789012345 do not. 1/3 shows exactly 15 digits.
    struct Out {
        double v;
        const char* text;
    } writes[] = {
        {0, "0"},          {0.1, "0.1"},     {-2.5, "-2.5"},   {100, "100"},  {1e15, "1E15"},
        {123456789012345, "123456789012345"}, {1e-5, "1E-5"}, {0.0001, "0.0001"},
        {1.0 / 3, "0.333333333333333"},       {2.5e-7, "2.5E-7"}, {1.5e20, "1.5E20"},
    };
    for (const auto& w : writes) EXPECT_EQ(FloatToStr(w.v), w.text) << w.v;
    // An explicit TFormatSettings replaces the separator for both writing and reading.
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.25, comma), "1,25");
    EXPECT_DOUBLE_EQ(StrToFloat("1,25", comma), 1.25);
}

// Currency holds a scaled int64 with four decimal places, so 12.34 has Raw() 123400. Text with
// more places rounds half to even: 0.00015 goes up to 2, 0.00025 stays at 2, and -0.00005 becomes
// 0. 922337203685477.5807 maps exactly to INT64_MAX, and one step further throws.
TEST(Currency, IsExactAndRoundsHalfToEven) {
    EXPECT_EQ(StrToCurr("12.34").Raw(), 123400);
    EXPECT_EQ(StrToCurr("-0.00005").Raw(), 0);      // half to even: 0
    EXPECT_EQ(StrToCurr("0.00015").Raw(), 2);
    EXPECT_EQ(StrToCurr("0.00025").Raw(), 2);
    EXPECT_EQ(StrToCurr("1e2").Raw(), 1000000);
    EXPECT_EQ(StrToCurr("922337203685477.5807").Raw(), INT64_MAX);
    EXPECT_THROW(StrToCurr("922337203685477.5808"), EConvertError);
    EXPECT_THROW(StrToCurr("1,5"), EConvertError);
    EXPECT_EQ(CurrToStr(StrToCurr("12.50")), "12.5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency(3)), "3");
    // 0.1 is not exact in binary, yet FromDouble yields exactly 1000 raw units.
    EXPECT_EQ(Currency::FromDouble(0.1).Raw(), 1000);
    EXPECT_EQ(Currency::FromRaw(12345).ToCents(), 123);   // 1.2345 -> 1.23
    EXPECT_EQ(Currency::FromRaw(12350).ToCents(), 124);   // 1.235 -> 1.24 (even)
    EXPECT_EQ(Currency::FromRaw(12250).ToCents(), 122);   // 1.225 -> 1.22 (even)
    EXPECT_EQ(Currency::FromRaw(-12350).ToCents(), -124);
    // Currency(2) is 20000 raw and FromCents(50) is 5000, so the sum is 25000.
    EXPECT_EQ((Currency(2) + Currency::FromCents(50)).Raw(), 25000);
}

TEST(Strings, TrimCaseCopyPosReplace) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    // UpperCase maps only ASCII letters. The Ansi variants also map the accented letters of the
    // UTF-8 text, ÿ to Ÿ included.
    EXPECT_EQ(UpperCase("aç"), "Aç");
    EXPECT_EQ(AnsiUpperCase("ação ÿ"), "AÇÃO Ÿ");
    EXPECT_EQ(AnsiLowerCase("AÇÃO"), "ação");
    EXPECT_TRUE(SameText("abc", "ABC"));
    EXPECT_TRUE(AnsiSameText("ção", "ÇÃO"));
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    // Copy and Pos count from 1, so Copy("abcdef", 2, 3) starts at 'b'. A start of 0 acts as 1, a
    // count past the end is cut short, and a start past the end gives empty text. Pos returns 0
    // when there is no match.
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copy("abcdef", 5, 10), "ef");
    EXPECT_EQ(Copy("abc", 0, 2), "ab");
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Pos("cd", "abcd"), 3);
    EXPECT_EQ(Pos("x", "abcd"), 0);
    EXPECT_EQ(StringOfChar('0', 3), "000");
    // Without rfIgnoreCase only the lowercase 'x' matches. Without rfReplaceAll only the first
    // match is replaced. An empty search text leaves the input unchanged.
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll), "aXb-c");
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfIgnoreCase), "a-bxc");
    EXPECT_EQ(StringReplace("abc", "", "-", rfReplaceAll), "abc");
}

// Hex and %u of -1 use 32 bits, and %f defaults to two decimals. %n groups thousands, and %e
// writes 15 significant digits with a three-digit exponent. %m writes a currency amount, '1:'
// picks an argument by index, and '*' takes the width from the arguments. -0.4 with %.0f gives
// "0", not "-0", and a Currency of 1.005 with %.2f gives 1.00.
TEST(Format, FormatsTypedArguments) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Format("%s-%d", {"a", 5}), "a-5"},
        {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
        {Format("%.4d", {7}), "0007"},
        {Format("%x %.4x", {255, 10}), "FF 000A"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%u", {-1}), "4294967295"},
        {Format("%.2f", {2.5}), "2.50"},
        {Format("%f", {1.0}), "1.00"},
        {Format("%.0f", {-0.4}), "0"},
        {Format("%n", {1234567.891}), "1,234,567.89"},
        {Format("%e", {1234.5}), "1.23450000000000E+003"},
        {Format("%g", {0.5}), "0.5"},
        {Format("%m", {-3.5}), "-$3.50"},
        {Format("%.3s", {"abcdef"}), "abc"},
        {Format("%*d", {4, 1}), "   1"},
        {Format("%1:s %0:s", {"a", "b"}), "b a"},
        {Format("100%%", {}), "100%"},
        {Format("%s", {std::string("x")}), "x"},
        {Format("%.2f", {StrToCurr("1.005")}), "1.00"},
        {Format("%d %s", 3, "z"), "3 z"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // Type mismatches, an unknown specifier and a lone '%' all throw EConvertError.
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%f", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("%", {}), EConvertError);
    // When there are too few arguments, the message quotes the whole format string.
    try {
        Format("%d %d", {1});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%d %d'");
    }
    try {
        Format("%d", {"x"});
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
}

// The path helpers use '/'. ExcludeTrailingPathDelimiter keeps a bare root. The extension is taken
// only from the last name, so a dot in a folder name yields none. ExpandFileName folds '.' and
// '..'.
TEST(FileNames, SplitAndJoin) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExtractFilePath("/x/y/z.bak"), "/x/y/");
    EXPECT_EQ(ExtractFilePath("z.bak"), "");
    EXPECT_EQ(ExtractFileDir("/x/y/z.bak"), "/x/y");
    EXPECT_EQ(ExtractFileName("/x/y/z.bak"), "z.bak");
    EXPECT_EQ(ExtractFileExt("/x/y/z.tar.bak"), ".bak");
    EXPECT_EQ(ExtractFileExt("/x.d/y"), "");
    EXPECT_EQ(ChangeFileExt("/x/Backup_a.bak", ".zip"), "/x/Backup_a.zip");
    EXPECT_EQ(ChangeFileExt("/x.d/file", ".zip"), "/x.d/file.zip");
    EXPECT_EQ(ExpandFileName("/a/b/../c/./d"), "/a/c/d");
}

TEST(Files, ExistenceAndAtomicWrite) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps test processes that run at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("sysutils-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string file = (dir / "f.txt").string();
    EXPECT_FALSE(FileExists(file));
    core::detail::save_file(file, "one");
    EXPECT_TRUE(FileExists(file));
    // FileExists is false for a directory, while DirectoryExists is true.
    EXPECT_FALSE(FileExists(dir.string()));
    EXPECT_TRUE(DirectoryExists(dir.string()));
    EXPECT_EQ(core::detail::read_file(file), "one");
    EXPECT_EQ(FileSizeOf(file), 3);
    EXPECT_GT(FileAge(file), 0);
    // FileAge returns -1 for a directory.
    EXPECT_EQ(FileAge(dir.string()), -1);
    core::detail::save_file(file, "two");
    EXPECT_EQ(core::detail::read_file(file), "two");
    // a folder in the way: error, and nothing left behind
    EXPECT_THROW(core::detail::save_file(dir.string(), "x"), EFCreateError);
    EXPECT_THROW(core::detail::save_file((dir / "missing" / "f").string(), "x"), EFCreateError);
    EXPECT_THROW(core::detail::read_file((dir / "none").string()), EFOpenError);
    // After the failed saves, only f.txt remains in the folder, so no partial or temporary file
    // was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // DeleteFile refuses a directory and returns false for a file that is already gone.
    EXPECT_FALSE(DeleteFile(dir.string()));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(DeleteFile(file));
    // ForceDirectories creates the missing parents along with the last folder.
    EXPECT_TRUE(ForceDirectories((dir / "a" / "b").string()));
    fs::remove_all(dir);
}

// The digits FloatToStr and FormatFloat start from are printf's rounding to
// the precision, whether or not the shortest round-trip text is taken as a
// shortcut: checked against snprintf over edge values and a seeded sweep.
TEST(DecimalDigits, AgreeWithPrintfRounding) {
    // Builds the reference digits. "%.*e" with precision-1 gives exactly precision significant
    // digits. The point is then removed, and the exponent is shifted so the value reads 0.digits ×
    // 10^exp10. Trailing zeros are dropped, keeping at least one digit. Example: 0.5 at precision
    // 4 prints "5.000e-01", giving digits "5" and exp10 0.
    auto printf_digits = [](double v, int precision, std::string& digits, int& exp10) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(v));
        std::string_view t(buf);
        const std::size_t e = t.find('e');
        digits.clear();
        for (char c : t.substr(0, e))
            if (c != '.') digits += c;
        exp10 = std::atoi(buf + e + 1) + 1;
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    };
    std::vector<double> values = {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e15 - 1, 999999999999999.5, 0.5, 2.5, 1e-300,
                                  5e-324, 1.7976931348623157e308, 123456789012345.67, 9.9999999999999995,
                                  0.30000000000000004, 1234567.0000000001, 4.35, 1.005, -37.19};
    // The fixed seed makes the sweep produce the same values on every run.
    std::mt19937_64 random(20261211);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = int(random() % 6);
        const double whole = double(random() % 100000000);
        values.push_back(whole / std::pow(10.0, decimals));  // money-like values
        double any;
        // Random bit patterns taken as doubles reach subnormal and huge exponents. NaN, infinities
        // and zero are skipped.
        const std::uint64_t bits = random();
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any) && any != 0) values.push_back(any);
    }
    for (double v : values) {
        // Precisions 15 to 18 bracket the 17 digits that are enough to identify any double.
        for (int precision : {1, 4, 7, 15, 16, 17, 18}) {
            std::string got, want;
            int got_exp = 0, want_exp = 0;
            core::detail::decimal_digits(v, precision, got, got_exp);
            printf_digits(v, precision, want, want_exp);
            // ASSERT stops at the first mismatch, so one bad value does not flood the output.
            ASSERT_EQ(got, want) << v << " to " << precision;
            ASSERT_EQ(got_exp, want_exp) << v << " to " << precision;
        }
    }
}

// Masks of digit places: the value taken to 15 significant digits (printf's
// rounding), then rounded half away from zero to the mask's places, checked
// against that rule worked out on decimal text, over edge values and a
// seeded sweep of money-like and arbitrary values.
TEST(FormatFloat, PlacesRoundTheFifteenDigitValueHalfAwayFromZero) {
    // int_min is the number of '0' before the point, and frac_places counts all '0' and '#' after
    // it. frac_min counts the '0' among those, and thousands records whether ',' appears. For
    // example, "00.0#" gives 2, 2, 1.
    struct Mask {
        const char* text;
        int int_min, frac_places, frac_min;
        bool thousands;
    };
    const Mask masks[] = {{"0.00", 1, 2, 2, false}, {"#,##0.00", 1, 2, 2, true}, {"0", 1, 0, 0, false},
                          {"#.##", 0, 2, 0, false}, {"0.000", 1, 3, 3, false}, {"#,##0", 1, 0, 0, true},
                          {"00.0#", 2, 2, 1, false}};
    // The rule on text: "%.14e" digits, shifted, rounded, written.
    auto expected = [](const Mask& m, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
        std::string digits;
        const char* e = std::strchr(buf, 'e');
        for (const char* c = buf; c < e; ++c)
            if (*c != '.') digits += *c;
        const int point = std::atoi(e + 1) + 1;  // digits[0..point) are the integer part
        // As one string of whole digits and m.frac_places fraction digits, plus the next.
        std::string whole;
        // Starting at min(point, 0) pads leading zeros for values below 1, and the loop goes one
        // place past frac_places to pick up the rounding digit. Example: 0.005 with "0.00" has
        // point -2, so i runs -2 to 0 and builds "005". The final '5' rounds "00" up to "01",
        // which is written as 0.01.
        for (int i = std::min(point, 0); i < point + m.frac_places + 1; ++i)
            whole += i >= 0 && i < int(digits.size()) ? digits[std::size_t(i)] : '0';
        const int keep = int(whole.size()) - 1;
        // The sign is added back only at the end, so rounding the magnitude up on '5' or more
        // rounds half away from zero.
        const bool up = whole[std::size_t(keep)] >= '5';
        whole.resize(std::size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && whole[std::size_t(i)] == '9') whole[std::size_t(i--)] = '0';
            // A carry past the first digit adds a new leading 1. For example, 9.995 with two
            // places becomes 10.00.
            if (i < 0) whole.insert(whole.begin(), '1');
            else ++whole[std::size_t(i)];
        }
        std::string ip = whole.substr(0, whole.size() - std::size_t(m.frac_places));
        std::string fp = whole.substr(whole.size() - std::size_t(m.frac_places));
        while (!ip.empty() && ip[0] == '0') ip.erase(0, 1);
        while (int(fp.size()) > m.frac_min && fp.back() == '0') fp.pop_back();
        // A value that rounds to zero gets no minus sign, so -0.004 with "0.00" gives 0.00.
        const bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
        while (int(ip.size()) < m.int_min) ip.insert(0, "0");
        // Commas go in every three digits, counted from the right of the integer part.
        if (m.thousands)
            for (int i = int(ip.size()) - 3; i > 0; i -= 3) ip.insert(std::size_t(i), ",");
        return (v < 0 && !zero ? "-" : "") + ip + (fp.empty() ? "" : "." + fp);
    };
    std::vector<double> values = {0.005, 0.015, 0.025, 0.0005, 0.0049999999, 9.995, 999.995, 1.005, 4.35, -4.35,
                                  -0.004, -0.005, 0.125, 2.675, 1e14 + 0.5, 123456789012345.67, 99999999999999.99,
                                  1e-7, 0.1 + 0.2, 1.0 / 3, 5e-324, 1e15, 1e16 + 2, 0.000001, 0.0000015, 12.5, -12.5};
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 20000; ++i) {
        const int decimals = int(random() % 6);
        const double whole = double(random() % 10000000000ull) * (random() % 2 ? 1 : -1);
        values.push_back(whole / std::pow(10.0, decimals));  // money-like values
        // Integers of up to 53 bits scaled by 2^-70 to 2^9 are exact doubles, and reach both tiny
        // fractions and mid-range values.
        values.push_back(std::ldexp(double(random() % (1ull << 53)), int(random() % 80) - 70));
    }
    // Explicit separators keep locale defaults out of the compared text.
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    for (double v : values)
        for (const Mask& m : masks) ASSERT_EQ(FormatFloat(m.text, v, fs), expected(m, v)) << m.text << " of " << v;
}

// Whole numbers below 10^15 print as integers; from 10^15 on, and with a
// fraction, they take the general form.
TEST(FloatToStr, WholeNumbersAtTheDigitLimit) {
    // -0.0 prints as 0. 123456789012345.5 rounds to 15 digits, and 1e15+2 rounds to 1E15 in the
    // general form. 4503599627370497 needs 16 digits, so it shows 15 significant digits in
    // exponent form.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {1, "1"},           {-7, "-7"},       {37, "37"},  {-0.0, "0"}, {999999999999999, "999999999999999"},
        {-999999999999999, "-999999999999999"}, {1e15, "1E15"}, {1e15 + 2, "1E15"}, {2.5, "2.5"},
        {123456789012345.5, "123456789012346"}, {4503599627370497, "4.5035996273705E15"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text) << c.v;
}
