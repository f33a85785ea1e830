// The built-in functions, their registry and the running aggregates.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/data/MemoryDataSet.h"
#include "report/expr/tests/ExprTestSupport.h"

using expr_test::describe;
using expr_test::eval;

namespace {

// One case: an expression's source and the text `describe` gives for its result, the type word, a
// space, then the value or the error message.
struct FunctionCase {
    const char* expression;
    const char* expected;
};

// gtest uses this overload to name a failing parameter, so a report shows the expression rather
// than the struct's raw bytes.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.expression; }

// Reading the rows: IF(TRUE, 1, 1 / 0) gives 1, so an error in the branch not chosen does not
// spread. COPY counts from 1 and takes start 0 as 1. DIV rounds a float operand to the nearest
// integer, halves to even, before dividing: 7.5 becomes 8 and gives 4, 6.5 becomes 6 and gives 3,
// and 0.4 becomes 0 and gives Division by Zero. Integer quotients cut toward zero (-7 / 2 gives
// -3). INT keeps a FLOAT when the part does not fit 32 bits. "ERROR " expects an error with an
// empty message.
const FunctionCase kFunctions[] = {
    {"IF(1 = 1, 'yes', 'no')", "STRING yes"},
    {"IF(1 = 2, 'yes', 'no')", "STRING no"},
    {"IF(1, 2, 3)", "ERROR Wrong arguments for IF"},
    {"IF(TRUE, 1)", "ERROR Wrong arguments for IF"},
    {"IF(FOO, 1, 2)", "ERROR Wrong arguments for IF"},
    {"IF(TRUE, 1, 1 / 0)", "INTEGER 1"},
    {"STR(1.5)", "STRING 1.5"},
    {"STR(42)", "STRING 42"},
    {"STR(1 = 1)", "STRING True"},
    {"STR('a')", "ERROR Conversion error"},
    {"STR(FOO)", "ERROR Conversion error"},
    {"UPPER('abc')", "STRING ABC"},
    {"LOWER('AbC')", "STRING abc"},
    {"UPPER('ação')", "STRING AÇÃO"},
    {"UPPER(5)", "ERROR "},
    {"UPPER(FOO)", "ERROR Unknown function : FOO"},
    {"UPPER()", "ERROR Missing argument for UPPER"},
    {"UPPER('a', 'b')", "ERROR Missing argument for UPPER"},
    {"LOWER()", "ERROR Missing argument for LOWER"},
    {"PRETTY('hELLO wORLD')", "STRING Hello world"},
    {"PRETTY('')", "STRING "},
    {"PRETTY('éCOLE')", "STRING École"},
    {"PRETTY()", "ERROR Missing argument for PRETTY"},
    {"COPY('abcdef', 0, 3)", "STRING abc"},
    {"COPY('abcdef', 2, 3)", "STRING bcd"},
    {"COPY('abcdef', 5, 10)", "STRING ef"},
    {"COPY('abcdef', 9, 1)", "STRING "},
    {"COPY('abcdef', 2, 0)", "STRING "},
    {"COPY('ação', 2, 2)", "STRING çã"},
    {"COPY('abcdef', 2.0, 3)", "ERROR "},
    {"COPY('abcdef', 2)", "ERROR "},
    {"TRUE", "BOOLEAN True"},
    {"FALSE()", "BOOLEAN False"},
    {"TRUE(1)", "ERROR Too many arguments"},
    {"INT(-2.7)", "INTEGER -2"},
    {"INT(7)", "INTEGER 7"},
    {"INT('7')", "ERROR Wrong arguments for INT"},
    {"INT(1e12 + 0.5)", "FLOAT 1000000000000"},
    {"FRAC(-2.5)", "FLOAT -0.5"},
    {"FRAC(3)", "FLOAT 0"},
    {"FRAC('a')", "ERROR "},
    {"SQRT(16)", "FLOAT 4"},
    {"SQRT(-1)", "ERROR Invalid argument to SQRT function"},
    {"SQRT('a')", "ERROR Invalid argument to SQRT function"},
    {"DIV(7, 2)", "INTEGER 3"},
    {"DIV(-7, 2)", "INTEGER -3"},
    {"DIV(7.5, 2)", "INTEGER 4"},
    {"DIV(6.5, 2)", "INTEGER 3"},
    {"DIV(1, 0)", "ERROR Division by Zero"},
    {"DIV(1, 0.4)", "ERROR Division by Zero"},
    {"DIV(1)", "ERROR Wrong arguments for DIV"},
    {"DIV('a', 1)", "ERROR Wrong arguments for DIV"},
    // the quotient of the smallest integer by -1 does not fit
    {"DIV(-2147483647 - 1,-1)", "ERROR Integer overflow"},
    {"DIV(1e10, 2)", "ERROR Wrong arguments for DIV"},
    {"TYPEOF(1 / 2)", "STRING FLOAT"},
    {"TYPEOF(1)", "STRING INTEGER"},
    {"TYPEOF('a')", "STRING STRING"},
    {"TYPEOF(TRUE)", "STRING BOOLEAN"},
    {"TYPEOF(FOO)", "STRING ERROR"},
    {"TYPEOF()", "ERROR Wrong arguments for TypeOf"},
    {"COUNT(1)", "ERROR COUNT - Too many arguments"},
    {"COUNT", "INTEGER 0"},
    {"FORMATNUMERIC('0.00', 3)", "STRING 3.00"},
    {"FORMATNUMERIC('#,##0.00',-1234567.125)", "STRING -1,234,567.13"},
    {"FORMATNUMERIC('0.00', 'a')", "ERROR "},
    {"FORMATNUMERIC('0.00;(0.00);nil', 0 - 2)", "STRING (2.00)"},
    {"FORMATNUMERIC('0.00;(0.00);nil', 0.001)", "STRING nil"},
    {"abs(1)", "ERROR Unknown function : ABS"},
    {"SUM(1)", "INTEGER 0"},
};

// Every case runs while an expr_test::InvariantLocale member lives, so number texts such as "1.5"
// or "-1,234,567.13" are compared under the same settings whatever the host.
class Functions : public ::testing::TestWithParam<FunctionCase> {
    expr_test::InvariantLocale locale_;
};

// Each row is evaluated on its own, and type and value are compared together as one string.
TEST_P(Functions, GiveTheirResultOrError) {
    const FunctionCase& c = GetParam();
    EXPECT_EQ(eval(c.expression), c.expected);
}

// ValuesIn makes one test per row of kFunctions, numbered in table order.
INSTANTIATE_TEST_SUITE_P(Builtins, Functions, ::testing::ValuesIn(kFunctions));

// TIME and DATE read the clock through core::clock_slot, which is held to a fixed moment for this
// scope. DATE follows the report's ShortDateFormat, with each '/' in the mask written as
// DateSeparator, as the dotted expectation shows. DATE takes no argument, so DATE(1) is an error.
TEST(Functions, TimeAndDateFollowTheClockAndTheReportLocale) {
    expr_test::InvariantLocale restore;
    core::ScopedService clock(core::clock_slot, [] { return EncodeDateTime(2024, 2, 29, 13, 5, 9, 0); });
    report::ReportFormatSettings().ShortDateFormat = "dd/mm/yyyy";
    report::ReportFormatSettings().DateSeparator = '.';
    EXPECT_EQ(eval("TIME"), "STRING 13:05:09");
    EXPECT_EQ(eval("DATE"), "STRING 29.02.2024");
    EXPECT_EQ(eval("DATE(1)"), "ERROR ");
}

// One registry row. After its first character, the signature has one letter per argument of the
// syntax before the '|' in the help text (IF: three, TIME: none).
struct Entry {
    const char* name;
    const char* description;
    const char* signature;
};

// EntryAt is index based, so registration order is part of what is checked. DIV's help text, with
// spaces around '|', is compared verbatim. Every entry shares the first one's Vendor.
TEST(FunctionLibrary, RegistersTheTwentyOneFunctionsInOrderWithTheirHelp) {
    const Entry expected[] = {
        {"IF", "IF(<Exp>, <X>, <Y>)|Returns <X> or <Y> depending on the boolean expression <Exp>", "5BVV"},
        {"STR", "STR(<X>)|Convert a numeric <X> to a string", "7N"},
        {"UPPER", "UPPER(<X>)|Converts a string to upper case letters", "7S"},
        {"LOWER", "LOWER(<X>)|Converts a string to lower case letters", "7S"},
        {"PRETTY", "PRETTY(<X>)|Makes the first character upper case and the rest lower case", "7S"},
        {"TIME", "TIME|Return current time as a string", "1"},
        {"DATE", "DATE|Return current date as a string", "1"},
        {"COPY", "COPY(<X>, <St>,<Len>)|Returns a substring of string X", "7SNN"},
        {"SUM", "SUM(<X>)|Sums the numeric <X>", "3N"},
        {"COUNT", "COUNT|Increments for each iteration", "3"},
        {"MAX", "MAX(<X>)|Returns the highest <X>", "3V"},
        {"MIN", "MIN(<X>)|Returns the lowest <X>", "3V"},
        {"AVERAGE", "AVERAGE(<X>)|Returns the average of numeric <X>", "3N"},
        {"TRUE", "TRUE|boolean value", "5"},
        {"FALSE", "FALSE|boolean value", "5"},
        {"INT", "INT(<X>)|Returns the integer part of <X>", "2N"},
        {"FRAC", "FRAC(<X>)|Returns the fractional part of <X>", "2N"},
        {"SQRT", "SQRT(<X>)|Returns square root of <X>", "2N"},
        {"DIV", "DIV(<X>, <Y>) | Integer division of <X> by <Y>", "2NN"},
        {"TYPEOF", "TYPEOF(<Exp>)|Returns the data type of <Exp>", "6N"},
        {"FORMATNUMERIC", "FORMATNUMERIC(<F>,<N>)|Formats numeric <N> using the mask in <F>", "7SN"},
    };
    TBRFunctionLibrary& lib = FunctionLibrary();
    // ASSERT ends the test on a wrong count, so the loop never reads past the 21 expected rows.
    ASSERT_EQ(lib.Count(), 21);
    for (int i = 0; i < 21; ++i) {
        TBRLibraryEntry* e = lib.EntryAt(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Name, expected[i].name);
        EXPECT_EQ(e->Description, expected[i].description);
        EXPECT_EQ(e->Data, expected[i].signature);
        EXPECT_EQ(e->Vendor, lib.EntryAt(0)->Vendor);
    }
    // One index past the last answers null rather than raising.
    EXPECT_EQ(lib.EntryAt(21), nullptr);
    // Lookup ignores case: "if" finds IF. An unknown name gives an error element, not null,
    // carrying the same message eval reports for an unknown function.
    EXPECT_NE(dynamic_cast<TBREvElementFunction*>(lib.CreateFunctionElement("if").get()), nullptr);
    auto unknown = lib.CreateFunctionElement("NOPE");
    auto* error = dynamic_cast<TBREvElementError*>(unknown.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Message, "Unknown function : NOPE");
}

// ------------------------------------------------------------ aggregates

// Accumulates `expression` over the records of a one-field dataset X and
// answers the result.
std::string aggregate(const std::string& expression, TFieldType type, std::vector<data::Value> values,
                      bool accumulate = true) {
    // The dataset and its list live only for this call. The expression is compiled once and the
    // aggregates cleared. AccumulateAggregates then runs with the cursor on each record in turn.
    // With accumulate false, the evaluation reads the cleared state.
    expr_test::OneField data("T", "X", type, values);
    TMemoryDataSet& ds = data.ds;
    TBREvaluator ev;
    ev.UseDataSetList(&data.list);
    ev.CompileExpression(expression);
    ev.ResetAggregates();
    if (accumulate)
        for (ds.First(); !ds.Eof(); ds.Next()) ev.AccumulateAggregates();
    EvalValue v;
    // The cursor is past the last record here, yet the result comes from the totals gathered in
    // the loop.
    ev.EvaluateCompiled(v);
    return describe(v);
}

// The values are field texts for X, read by the given field type; booleans are written "1" and
// "0".
struct AggregateCase {
    const char* expression;
    TFieldType type;
    std::vector<data::Value> values;
    const char* expected;
};

void PrintTo(const AggregateCase& c, std::ostream* os) { *os << c.expression; }

// An aggregate with the wrong number of arguments is not an error; it answers zero of its type
// (SUM(), MAX(1, 2), AVERAGE()). Text ordering is case sensitive, so "B" comes before "b". For
// COUNT * 10 + SUM(X) over 1 and 2, COUNT is 2 and SUM is 3, giving 23. An integer total past 32
// bits turns FLOAT and stays FLOAT even when it comes back in range (-2147483648 - 1 + 1). Two
// maximal integers still average exactly.
const AggregateCase kAggregates[] = {
    {"SUM(X)", ftInteger, {"1", "2", "3"}, "INTEGER 6"},
    {"SUM(X)", ftFloat, {"1.5", "2.25"}, "FLOAT 3.75"},
    {"SUM(X) + 1", ftInteger, {"1", "2", "3"}, "INTEGER 7"},
    {"SUM(X)", ftString, {"a"}, "ERROR "},
    {"SUM(X)", ftInteger, {}, "INTEGER 0"},
    {"SUM()", ftInteger, {"1", "2"}, "INTEGER 0"},
    {"MAX(1, 2)", ftInteger, {"1", "2"}, "INTEGER 0"},
    {"AVERAGE(X)", ftInteger, {"1", "2"}, "FLOAT 1.5"},
    {"AVERAGE()", ftInteger, {"1", "2"}, "FLOAT 0"},
    {"AVERAGE(X)", ftString, {"a"}, "ERROR "},
    {"MAX(X)", ftString, {"b", "a", "c"}, "STRING c"},
    {"MIN(X)", ftString, {"b", "a", "c"}, "STRING a"},
    {"MIN(X)", ftString, {"b", "B"}, "STRING B"},
    {"MIN(X)", ftBoolean, {"1", "0"}, "BOOLEAN False"},
    {"MAX(X)", ftBoolean, {"0", "1", "0"}, "BOOLEAN True"},
    {"MAX(X)", ftInteger, {"-5", "7", "3"}, "INTEGER 7"},
    {"MIN(X)", ftFloat, {"2.5", "-1.25", "0"}, "FLOAT -1.25"},
    {"COUNT", ftInteger, {"1", "2", "3", "4"}, "INTEGER 4"},
    {"COUNT * 10 + SUM(X)", ftInteger, {"1", "2"}, "INTEGER 23"},
    // a total that leaves 32 bits goes on as a float, never wraps
    {"SUM(X)", ftInteger, {"2147483647", "1"}, "FLOAT 2147483648"},
    {"SUM(X)", ftInteger, {"-2147483648", "-1", "1"}, "FLOAT -2147483648"},
    {"SUM(X)", ftLargeint, {"1", "9000000000"}, "FLOAT 9000000001"},
    {"AVERAGE(X)", ftInteger, {"2147483647", "2147483647"}, "FLOAT 2147483647"},
    {"SUM(X)", ftFloat, {"1e308", "1e308"}, "ERROR Floating point overflow"},
};

// Same locale scope as Functions, held for each aggregate case.
class Aggregates : public ::testing::TestWithParam<AggregateCase> {
    expr_test::InvariantLocale locale_;
};

// The default accumulate flag visits all of the case's records before the single evaluation.
TEST_P(Aggregates, AccumulateOverTheRecords) {
    const AggregateCase& c = GetParam();
    EXPECT_EQ(aggregate(c.expression, c.type, c.values), c.expected);
}

// One test per row of kAggregates.
INSTANTIATE_TEST_SUITE_P(Builtins, Aggregates, ::testing::ValuesIn(kAggregates));

// With no accumulation, AVERAGE answers FLOAT 0 rather than dividing by a zero count.
TEST(Aggregates, ReadWithoutAccumulatingAndRestartOnReset) {
    EXPECT_EQ(aggregate("SUM(X)", ftInteger, {"1", "2", "3"}, false), "INTEGER 0");
    EXPECT_EQ(aggregate("AVERAGE(X)", ftInteger, {"1", "2", "3"}, false), "FLOAT 0");

    expr_test::OneField data("T", "X", ftInteger, {"5"});
    TBREvaluator ev;
    ev.UseDataSetList(&data.list);
    ev.CompileExpression("SUM(X) + COUNT");
    ev.ResetAggregates();
    EvalValue v;
    // The cursor stays on the one record, so it counts twice: SUM 10 plus COUNT 2 gives 12.
    ev.AccumulateAggregates();
    ev.AccumulateAggregates();
    ev.EvaluateCompiled(v);
    ev.EvaluateCompiled(v);  // reading changes nothing
    EXPECT_EQ(describe(v), "INTEGER 12");
    // Reset clears SUM and COUNT alike. One more accumulation then gives 5 + 1 = 6.
    ev.ResetAggregates();
    ev.EvaluateCompiled(v);
    EXPECT_EQ(describe(v), "INTEGER 0");
    ev.AccumulateAggregates();
    ev.EvaluateCompiled(v);
    EXPECT_EQ(describe(v), "INTEGER 6");
}

// IF(TRUE, ...) picks 0, and 0 * SUM(X) is 0, so the total is 0 whatever the aggregates hold.
TEST(Aggregates, EveryOperandIsEvaluatedSoEveryAggregateCounts) {
    // no short cut: IF and the operators evaluate all their operands
    EXPECT_EQ(aggregate("IF(TRUE, 0, COUNT) + 0 * SUM(X)", ftInteger, {"1", "2"}), "INTEGER 0");
    // The chosen COUNT, over two records, answers 2.
    EXPECT_EQ(aggregate("IF(FALSE, 0, COUNT)", ftInteger, {"1", "2"}), "INTEGER 2");
}

}  // namespace
