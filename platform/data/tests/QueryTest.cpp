// Queries with parameters and tables over a SQLite file, read as report runs
// read them, checked against the sqlite3 tool.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/FormResource.h"
#include "platform/data/DBTables.h"
#include "platform/data/Sqlite.h"
#include "tests/support/TestSupport.h"

using test_support::shell_quote;

namespace {

// A database made by the sqlite3 tool: a few customers, and 2,000 orders
// (more than three blocks of rows) with integers, reals, text and NULLs.
class QueryOnSqlite : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any fixture test. It builds shop.db with the sqlite3
    // tool, so every expected result comes from SQLite itself. Each order i gets customer i % 7,
    // qty i * 11 % 97 and note 'n' || i. Its amount is NULL when i is a multiple of 13, else (i *
    // 37 % 1000) / 8.0. For example, order 8 is customer 1 with amount 296 / 8.0 = 37.0 and qty
    // 88, and order 13 has a NULL amount. The doubled quote in 'O''Brien' stores O'Brien.
    static void SetUpTestSuite() {
        dir_ = new test_support::ScratchDir("query-test");
        file_ = *dir_ / "shop.db";
        // "order" is a reserved word in SQL, so the table name must be quoted here and in every
        // query below. Customer ids 0, 4, 5 and 6 match no row in customer, so any join over the
        // two tables leaves those orders out.
        auto made = test_support::run("sqlite3 " + shell_quote(file_) + " " + shell_quote(R"(
            CREATE TABLE customer(id INTEGER, name TEXT, since DATE, rating REAL, vip BOOLEAN);
            INSERT INTO customer VALUES (1, 'Ana', '2024-01-05', 4.5, 1), (2, 'Bruno', '2023-12-31', 3.0, 0),
                                        (3, 'O''Brien', '2024-02-29', NULL, 1), (42, 'Zé', '2020-06-01', 5.0, 0);
            CREATE TABLE "order"(id INTEGER, customer INTEGER, amount REAL, qty INTEGER, note TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
            INSERT INTO "order" SELECT i, i % 7, CASE WHEN i % 13 = 0 THEN NULL ELSE (i * 37 % 1000) / 8.0 END,
                                       i * 11 % 97, 'n' || i FROM n;
        )"));
        // Fails setup with the tool's output attached, so a missing sqlite3 binary or a script
        // error shows its own message.
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // The scratch directory is held through a raw static pointer, so it must be deleted here.
    // Resetting the pointer to nullptr means a later suite cannot reach a directory that no longer
    // exists.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Asks sqlite3 the same question and returns its output, which the tests use as the expected
    // result. It strips trailing newlines, so a single value compares directly: for example,
    // SELECT count(*) gives "4", not "4\n". EXPECT is used rather than ASSERT, so a failing
    // command still returns whatever it printed.
    static std::string sqlite(const std::string& sql) {
        auto r = test_support::run("sqlite3 " + shell_quote(file_) + " " + shell_quote(sql));
        EXPECT_EQ(r.status, 0) << r.output;
        while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
        return r.output;
    }

    // Both members are static inline and shared by every test in the fixture. file_ is empty until
    // SetUpTestSuite sets it, so only tests of this fixture may use it.
    static inline test_support::ScratchDir* dir_ = nullptr;
    static inline std::string file_;
};

}  // namespace

TEST(QueryMarkers, AreFoundOutsideQuotesCommentsAndCasts) {
    struct Case {
        const char* sql;
        const char* command;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM t WHERE a = :A AND b = :b_2", "SELECT * FROM t WHERE a = ? AND b = ?", {"A", "b_2"}},
        {"WHERE a = ':A' OR b = \":B\" OR [c:C] = :D", "WHERE a = ':A' OR b = \":B\" OR [c:C] = ?", {"D"}},
        {"WHERE a = 'it''s :X' AND b = :Y", "WHERE a = 'it''s :X' AND b = ?", {"Y"}},
        {"SELECT x::int, :p -- :q\n, /* :r */ :s", "SELECT x::int, ? -- :q\n, /* :r */ ?", {"p", "s"}},
        {"WHERE a = :id OR b = :ID OR c = :id", "WHERE a = ? OR b = ? OR c = ?", {"id", "ID", "id"}},
        {"SELECT time('12:30'), 'a:' || :1x, :", "SELECT time('12:30'), 'a:' || :1x, :", {}},
        {"WHERE a = 'unterminated :X", "WHERE a = 'unterminated :X", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // names starts empty for each case, so the comparison on the next line sees only the names
        // found in this SQL.
        EXPECT_EQ(data::sql_without_markers(c.sql, names), c.command) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

// A query's parameter list follows its SQL. Names match without regard to case, and the first
// spelling wins, so :Cust and :CUST become the one parameter "Cust". Replacing the text rebuilds
// the list. A name that is gone is dropped. A name still present in any case (:since and :Since)
// keeps its type and value. A new name starts out null.
TEST(QueryParams, FollowTheSqlAndKeepTheirValues) {
    TQuery query(nullptr);
    query.SQL()->Add("SELECT * FROM t WHERE a = :Cust AND b > :since OR c = :CUST");
    ASSERT_EQ(query.ParamCount(), 2);
    EXPECT_EQ(query.Params()->Items(0)->Name(), "Cust");
    EXPECT_EQ(query.Params()->Items(1)->Name(), "since");
    // Looks up "CUST" case-insensitively and sets the one parameter that the SQL names both :Cust
    // and :CUST.
    query.ParamByName("CUST")->SetAsInteger(7);
    query.ParamByName("since")->SetAsDate(EncodeDate(2024, 1, 5));
    query.SQL()->SetText("SELECT * FROM t WHERE d = :other AND b > :Since");
    ASSERT_EQ(query.ParamCount(), 2);
    EXPECT_EQ(query.Params()->Items(0)->Name(), "other");
    EXPECT_TRUE(query.Params()->Items(0)->IsNull());
    EXPECT_EQ(query.Params()->Items(1)->DataType(), ftDate) << "a parameter still named keeps its type and value";
    EXPECT_EQ(query.Params()->Items(1)->AsDate(), EncodeDate(2024, 1, 5));
    // Once the SQL no longer names cust, FindParam returns nullptr. ParamByName raises instead,
    // and its message quotes the name exactly as it was asked for.
    EXPECT_EQ(query.Params()->FindParam("cust"), nullptr);
    try {
        query.ParamByName("cust");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'cust' not found");
    }
}

// One parameter is reused for every case, so each setter has to replace both the type and the
// value left by the case before it. The expected texts are exact. Floats print as the shortest
// text that reads back (0.1 gives "0.1", 1e300 gives "1e+300"), booleans as "True", and times and
// date-times with three digits of milliseconds.
TEST(QueryParams, SettersGiveTheTypeAndAnExactText) {
    TParams params;
    TParam* p = params.AddParam("p");
    struct Case {
        std::function<void()> set;
        TFieldType type;
        const char* text;
    } cases[] = {
        {[&] { p->SetAsInteger(-2147483647 - 1); }, ftInteger, "-2147483648"},
        {[&] { p->SetAsFloat(0.1); }, ftFloat, "0.1"},
        {[&] { p->SetAsFloat(1e300); }, ftFloat, "1e+300"},
        {[&] { p->SetAsBoolean(true); }, ftBoolean, "True"},
        {[&] { p->SetAsString("a'b"); }, ftString, "a'b"},
        {[&] { p->SetAsDate(EncodeDate(1899, 12, 30)); }, ftDate, "1899-12-30"},
        {[&] { p->SetAsTime(EncodeTime(23, 59, 58, 999)); }, ftTime, "23:59:58.999"},
        {[&] { p->SetAsDateTime(EncodeDateTime(2024, 2, 29, 7, 5, 0, 250)); }, ftDateTime, "2024-02-29 07:05:00.250"},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(p->DataType(), c.type) << c.text;
        EXPECT_EQ(p->AsString(), c.text);
    }
    // After the last case the parameter holds the date-time, and reading it back gives exactly the
    // value that was encoded.
    EXPECT_EQ(p->AsDateTime(), EncodeDateTime(2024, 2, 29, 7, 5, 0, 250));
    // SetText stores raw text under the chosen type without checking it. "12x" fails only when it
    // is read (AsInteger) or bound (ToBinding), and both raise EDatabaseError.
    p->SetDataType(ftInteger);
    p->SetText("12x");
    EXPECT_THROW(p->AsInteger(), EDatabaseError);
    EXPECT_THROW(p->ToBinding(), EDatabaseError);
    p->SetDataType(ftDate);
    // "2023-02-29" has the right shape, but 2023 is not a leap year. Binding must reject the day
    // itself, not just the format.
    p->SetText("2023-02-29");
    EXPECT_THROW(p->ToBinding(), EDatabaseError) << "no such day";
}

// Each case binds a single parameter and compares the rows with sqlite3 given the same value
// written as a quoted SQL literal. The "x' OR '1'='1" case matches no row in either, which shows
// the value was bound and never pasted into the SQL. Clear() binds NULL, so IS :R behaves like IS
// NULL.
TEST_F(QueryOnSqlite, ParametersAreBoundNeverPastedIntoTheSql) {
    struct Case {
        const char* sql;
        std::function<void(TParam*)> set;
        const char* oracle;  // the same question put to sqlite3
    } cases[] = {
        {"SELECT name FROM customer WHERE id = :ID", [](TParam* p) { p->SetAsInteger(42); },
         "SELECT name FROM customer WHERE id = 42"},
        {"SELECT name FROM customer WHERE name = :N", [](TParam* p) { p->SetAsString("O'Brien"); },
         "SELECT name FROM customer WHERE name = 'O''Brien'"},
        {"SELECT name FROM customer WHERE name = :N", [](TParam* p) { p->SetAsString("x' OR '1'='1"); },
         "SELECT name FROM customer WHERE name = 'x'' OR ''1''=''1'"},
        {"SELECT name FROM customer WHERE name = :N", [](TParam* p) { p->SetAsString("Zé"); },
         "SELECT name FROM customer WHERE name = 'Zé'"},
        {"SELECT name FROM customer WHERE rating > :R ORDER BY id", [](TParam* p) { p->SetAsFloat(3.5); },
         "SELECT name FROM customer WHERE rating > 3.5 ORDER BY id"},
        {"SELECT name FROM customer WHERE vip = :V ORDER BY id", [](TParam* p) { p->SetAsBoolean(true); },
         "SELECT name FROM customer WHERE vip = 1 ORDER BY id"},
        {"SELECT name FROM customer WHERE since >= :D ORDER BY id", [](TParam* p) { p->SetAsDate(EncodeDate(2024, 1, 1)); },
         "SELECT name FROM customer WHERE since >= '2024-01-01' ORDER BY id"},
        {"SELECT name FROM customer WHERE rating IS :R ORDER BY id", [](TParam* p) { p->Clear(); },
         "SELECT name FROM customer WHERE rating IS NULL ORDER BY id"},
        {"SELECT name FROM customer WHERE id = :ID OR id = :ID + 1 ORDER BY id",
         [](TParam* p) { p->SetAsInteger(1); }, "SELECT name FROM customer WHERE id IN (1, 2) ORDER BY id"},
    };
    for (const auto& c : cases) {
        // Labels every failure in the loop with the SQL of its case, since all cases share the
        // same assertions.
        SCOPED_TRACE(c.sql);
        TQuery query(nullptr);
        query.SetDatabaseName(file_);
        query.SQL()->Add(c.sql);
        // The last case names :ID twice, but it is still one parameter. Bound to 1, id = 1 OR id =
        // 1 + 1 selects ids 1 and 2 (Ana, Bruno), which the oracle writes as IN (1, 2).
        ASSERT_EQ(query.ParamCount(), 1);
        c.set(query.Params()->Items(0));
        query.Open();
        std::string got;
        // Joins the rows with newlines, because sqlite3 prints one row per line and the helper
        // strips the final newline.
        for (; !query.Eof(); query.Next()) got += (got.empty() ? "" : "\n") + query.Fields()[0].AsString();
        EXPECT_EQ(got, sqlite(c.oracle));
    }
    // The injection-shaped string left the table whole: it still holds its four customers.
    EXPECT_EQ(sqlite("SELECT count(*) FROM customer"), "4");
}

TEST_F(QueryOnSqlite, AForwardPassStepsBackForGroupFootersAndCountsAhead) {
    // The detail loop's use: Next, and at a group change Prior then Next again;
    // RecordCount first, for the progress. Checked row for row against sqlite3.
    const std::string sql = "SELECT id, customer, amount, qty FROM \"order\" ORDER BY id";
    std::vector<std::string> want = test_support::output_lines(sqlite(sql));
    ASSERT_EQ(want.size(), 2000u);
    // The same walk runs twice: once with UniDirectional set (a forward pass) and once without it,
    // where rows are kept near the cursor.
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward pass" : "kept rows");
        TQuery query(nullptr);
        query.SetDatabaseName(file_);
        query.SetUniDirectional(forward);
        query.SQL()->Add(sql);
        query.Open();
        // RecordCount is asked right after Open, before any row is read, and must already give the
        // full 2000.
        EXPECT_EQ(query.RecordCount(), 2000) << "known before the rows are read";
        size_t row = 0;
        // row counts rows read. Next is called inside the body, because a group change may first
        // step back with Prior.
        for (query.First(); !query.Eof(); ++row) {
            ASSERT_LT(row, want.size());
            // Every 13th amount is NULL and reads as empty text, which is what sqlite3 prints for
            // NULL.
            const TField& amount = query.FieldByName("amount");
            std::string line = query.Fields()[0].AsString() + "|" + query.Fields()[1].AsString() + "|" +
                               (amount.IsNull() ? "" : amount.AsString()) + "|" + query.Fields()[3].AsString();
            // sqlite3 writes reals with a ".0"; ours are the shortest text.
            std::string expect = want[row];
            // bar and bar2 are the second and third '|', so real is the third column, amount. Take
            // id 8: "8|1|37.0|88" gives real "37.0", which becomes "37". Order 1000 gives "0.0",
            // which becomes "0".
            auto bar = expect.find('|', expect.find('|') + 1);
            auto bar2 = expect.find('|', bar + 1);
            std::string real = expect.substr(bar + 1, bar2 - bar - 1);
            // The size check skips an empty NULL amount. Only a trailing ".0" is cut, so a value
            // such as 4.625 stays as it is.
            if (real.size() > 2 && real.compare(real.size() - 2, 2, ".0") == 0)
                expect.replace(bar + 1, real.size(), real.substr(0, real.size() - 2));
            ASSERT_EQ(line, expect);
            // RecNo is 1-based and must match the row just read in both modes.
            ASSERT_EQ(query.RecNo(), static_cast<int>(row + 1));
            query.Next();
            // After moving onto row 101, 201 and so on (RecNo % 100 == 1), it steps back to the
            // row before. For example, from row 101 Prior must land on id 100, which is row + 1
            // since row was not yet incremented. The Eof check keeps the final Next from stepping
            // back.
            if (!query.Eof() && query.RecNo() % 100 == 1) {
                query.Prior();
                ASSERT_EQ(query.Fields()[0].AsInteger(), static_cast<int>(row + 1)) << "back on the group's last row";
                query.Next();
            }
        }
        EXPECT_EQ(row, 2000u);
        // Next on the last row sets Eof but leaves the cursor on row 2000. Its fields still read
        // id 2000, and a further Next changes nothing.
        EXPECT_EQ(query.RecNo(), 2000) << "Next on the last row sets Eof and stays there";
        EXPECT_EQ(query.Fields()[0].AsInteger(), 2000);
        query.Next();
        EXPECT_TRUE(query.Eof());
        EXPECT_EQ(query.Fields()[0].AsInteger(), 2000);
        EXPECT_EQ(query.RecordCount(), 2000);
        if (forward) {
            // From row 2000, 600 Priors reach row 1400 and must succeed. A further 1000 would
            // reach row 400, which a forward pass no longer holds, so it must raise somewhere
            // along the way.
            for (int i = 0; i < 600; ++i) query.Prior();
            EXPECT_THROW(for (int i = 0; i < 1000; ++i) query.Prior(), EDatabaseError)
                << "a forward pass keeps only the block before the current one";
        } else {
            // Only the rows near the cursor are kept: going back reads the
            // earlier ones again, each in its place.
            for (int i = 0; i < 1999; ++i) {
                // In kept-rows mode, going back past the rows held in memory must reread earlier
                // rows. Both the id and RecNo are checked at each step.
                query.Prior();
                ASSERT_EQ(query.Fields()[0].AsInteger(), 1999 - i);
                ASSERT_EQ(query.RecNo(), 1999 - i);
            }
            EXPECT_EQ(query.RecNo(), 1);
            // Prior on the first row does not raise; it sets Bof.
            query.Prior();
            EXPECT_TRUE(query.Bof());
        }
        // First restarts even a forward pass, so both modes end with the same checks. Last goes to
        // row 2000 and sets Eof.
        query.First();
        EXPECT_EQ(query.RecNo(), 1) << "First runs a forward pass again";
        EXPECT_EQ(query.Fields()[0].AsInteger(), 1);
        query.Last();
        EXPECT_EQ(query.Fields()[0].AsInteger(), 2000);
        EXPECT_TRUE(query.Eof());
    }
}

// Cursors over one connection, read in turns while each reads its next block
// ahead: every row comes back in order; a row that fails in a later block
// raises at that block, after the blocks before it came back whole.
TEST_F(QueryOnSqlite, CursorsReadingAheadShareAConnectionAndRaiseAtTheFailingBlock) {
    // Uses the SQLite layer directly: two cursors on one connection, each read in blocks through
    // RowBlock.
    data::SqliteDatabase db;
    db.open(file_, true);
    // Each open_cursor call here passes an empty parameter list and 0.
    auto ids = db.open_cursor("SELECT id FROM \"order\" ORDER BY id", {}, 0);
    auto notes = db.open_cursor("SELECT note FROM \"order\" ORDER BY id DESC", {}, 0);
    data::RowBlock a, b;
    std::vector<std::int64_t> seen_ids;
    std::vector<std::string> seen_notes;
    // The two cursors take turns one block at a time. next_block returns false once a cursor is
    // done. The && short-circuits, so a finished cursor is never asked again while the other one
    // drains.
    for (bool more_a = true, more_b = true; more_a || more_b;) {
        if (more_a && (more_a = ids->next_block(a)))
            seen_ids.insert(seen_ids.end(), a.columns[0].ints.begin(), a.columns[0].ints.end());
        if (more_b && (more_b = notes->next_block(b)))
            seen_notes.insert(seen_notes.end(), b.columns[0].texts.begin(), b.columns[0].texts.end());
    }
    ASSERT_EQ(seen_ids.size(), 2000u);
    ASSERT_EQ(seen_notes.size(), 2000u);
    for (std::size_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(seen_ids[i], std::int64_t(i + 1));
        // notes run in descending id, so index i holds the note of order 2000 - i. For example,
        // index 0 holds "n2000".
        ASSERT_EQ(seen_notes[i], "n" + std::to_string(2000 - i));
    }

    // Row 1300 (in the third block of 512; rows in the table's order, so
    // each is computed as it is stepped to) overflows.
    auto failing = db.open_cursor(
        "SELECT id, CASE WHEN id = 1300 THEN abs(id - 1300 - 9223372036854775807 - 1) ELSE id END FROM \"order\"", {}, 0);
    // The first block is full at 512 rows.
    ASSERT_TRUE(failing->next_block(a));
    EXPECT_EQ(a.rows, 512u);
    ASSERT_TRUE(failing->next_block(a));
    // The second block ends at id 1024 = 2 × 512, so both blocks before the failing one came back
    // whole.
    EXPECT_EQ(a.columns[0].ints.back(), 1024);
    try {
        failing->next_block(a);
        ADD_FAILURE() << "the third block should raise";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("integer overflow"), std::string::npos) << e.what();
    }
    // A cursor that has raised reports no more blocks rather than raising again.
    EXPECT_FALSE(failing->next_block(a));
    // The connection serves on.
    auto count = db.open_cursor("SELECT count(*) FROM \"order\"", {}, 0);
    ASSERT_TRUE(count->next_block(a));
    ASSERT_EQ(a.columns[0].texts.size(), 1u);
    EXPECT_EQ(a.columns[0].texts[0], "2000");
}

// An expression column has no declared type. FieldKinds lines of the form NAME=ftKind set its
// field kind: the name matches without regard to case ("TOTAL"), and spaces around '=' are
// allowed. A column with no line, such as label, keeps the kind it gets with no FieldKinds at all.
TEST_F(QueryOnSqlite, ComputedColumnsTakeTheFieldKindTheLayoutGives) {
    const std::string sql = "SELECT id, amount * qty AS total, 'x' || qty AS label, qty > 50 AS big FROM \"order\" "
                            "WHERE amount IS NOT NULL ORDER BY id LIMIT 700";
    TQuery plain(nullptr);
    plain.SetDatabaseName(file_);
    plain.SQL()->Add(sql);
    plain.Open();
    ASSERT_NE(plain.FieldByName("total").DataType(), ftFloat) << "the driver cannot tell the kind of an expression";

    TQuery query(nullptr);
    query.SetDatabaseName(file_);
    query.SQL()->Add(sql);
    query.FieldKinds()->Add("TOTAL=ftFloat");
    query.FieldKinds()->Add("big = ftBoolean");
    query.Open();
    EXPECT_EQ(query.FieldByName("total").DataType(), ftFloat);
    EXPECT_EQ(query.FieldByName("big").DataType(), ftBoolean);
    EXPECT_EQ(query.FieldByName("label").DataType(), plain.FieldByName("label").DataType());
    std::vector<std::string> want =
        test_support::output_lines(sqlite("SELECT amount * qty, qty > 50 FROM \"order\" WHERE amount IS NOT NULL "
                                          "ORDER BY id LIMIT 700"));
    size_t row = 0;
    for (; !query.Eof(); query.Next(), ++row) {
        const std::string& line = want.at(row);
        // Every amount is a multiple of 1/8 and qty is a whole number, so amount * qty is exact in
        // binary. sqlite3's printed text therefore parses back to the identical double, and == is
        // fit to use here.
        EXPECT_EQ(query.FieldByName("total").AsFloat(), std::stod(line.substr(0, line.find('|')))) << row;
        // sqlite3 prints the comparison qty > 50 as 1 or 0.
        EXPECT_EQ(query.FieldByName("big").AsBoolean(), line.substr(line.find('|') + 1) == "1") << row;
    }
    EXPECT_EQ(row, 700u);

    // Each bad FieldKinds line must make Open raise a message that starts with the dataset's name
    // ("Orders") and must leave the query inactive.
    struct Bad {
        const char* line;
        const char* message;
    } bad[] = {
        {"total=ftMoney", "Orders: unknown field kind 'ftMoney' for total"},
        {"totl=ftFloat", "Orders: no field named 'totl'"},
        {"ftFloat", "Orders: a field kind is given as NAME=ftKind, not 'ftFloat'"},
    };
    for (const auto& b : bad) {
        TQuery q(nullptr);
        q.SetName("Orders");
        q.SetDatabaseName(file_);
        q.SQL()->Add(sql);
        q.FieldKinds()->Add(b.line);
        try {
            q.Open();
            ADD_FAILURE() << b.line;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), b.message);
        }
        EXPECT_FALSE(q.Active());
    }
}

// An INTEGER column holds whatever SQLite keeps there: a value no 64-bit
// integer holds exactly (a real with a fraction, one past 64 bits, text of
// a fraction) reads as what it is (its text, its number, its truth) and,
// read as an integer, raises naming the field, the row and the value, never
// cut to one; read directly and through the SQLite ODBC driver alike.
TEST_F(QueryOnSqlite, AnIntegerColumnNeverCutsWhatItHolds) {
    // Column n has INTEGER affinity. SQLite keeps 2.5, -0.7 and 1e20 (too large for 64 bits) as
    // reals and 'x7' as text, while 3.0 is stored as the integer 3. Ids are 1 to 7 in insert
    // order.
    const std::string file = *dir_ / "mixed.db";
    ASSERT_EQ(test_support::run_status("sqlite3 " + shell_quote(file) +
                                       " \"CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER);"
                                       " INSERT INTO t(n) VALUES (4), (2.5), (-0.7), (1e20), ('x7'), (3.0), (NULL);\""),
              0);
    // The same checks run on the file name and on an ODBC connection string for SQLite's driver,
    // so both readers must agree.
    for (const std::string& database : {file, "DRIVER=SQLite3;Database=" + file}) {
        SCOPED_TRACE(database);
        TQuery query(nullptr);
        query.SetName("Q");
        query.SetDatabaseName(database);
        query.SQL()->Add("SELECT n FROM t ORDER BY id");
        query.Open();
        const TField& n = query.Fields()[0];
        EXPECT_EQ(n.AsLargeInt(), 4);
        query.Next();
        EXPECT_FALSE(n.IsNull());
        EXPECT_EQ(n.AsString(), "2.5");
        EXPECT_EQ(n.AsFloat(), 2.5);
        EXPECT_TRUE(n.AsBoolean());
        try {
            n.AsLargeInt();
            ADD_FAILURE() << "2.5 read as an integer";
        } catch (const EDatabaseError& e) {
            // The message names the dataset, the field, the 1-based row (2.5 is the second row)
            // and the value as text.
            EXPECT_EQ(e.Message(), "Q: field n, row 2: '2.5' is not an integer");
        }
        EXPECT_THROW(n.AsInteger(), EDatabaseError);
        query.Next();
        EXPECT_EQ(n.AsFloat(), -0.7);
        EXPECT_THROW(n.AsLargeInt(), EDatabaseError);
        query.Next();
        EXPECT_EQ(n.AsFloat(), 1e20);
        EXPECT_THROW(n.AsLargeInt(), EDatabaseError);
        query.Next();
        EXPECT_THROW(n.AsLargeInt(), EDatabaseError) << "text that is no number";
        EXPECT_THROW(n.AsFloat(), EDatabaseError);
        query.Next();
        // The stored 3 reads as the integer 3 and as the text "3", with no ".0".
        EXPECT_EQ(n.AsLargeInt(), 3) << "a whole real";
        EXPECT_EQ(n.AsString(), "3");
        query.Next();
        EXPECT_TRUE(n.IsNull());
        // NULL reads as 0 through AsLargeInt instead of raising.
        EXPECT_EQ(n.AsLargeInt(), 0);
    }
}

// A table reads a whole table by name. Every failure, whether SQLite's own or a check on the name,
// must produce a message starting with "Customers: " and leave the table inactive.
TEST_F(QueryOnSqlite, TablesQueriesAndTheirFailuresNameTheDataset) {
    TTable table(nullptr);
    table.SetName("Customers");
    table.SetDatabaseName(file_);
    table.SetTableName("customer");
    table.Open();
    EXPECT_EQ(table.FieldCount(), 5);
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(table.FieldByName("name").AsString(), "Ana");
    // Changing TableName closes an open table, so it must be opened again.
    table.SetTableName("order");
    EXPECT_FALSE(table.Active());
    table.Open();
    // The table name is quoted when the table is read, so the reserved word order opens like any
    // other name.
    EXPECT_EQ(table.RecordCount(), 2000) << "a reserved word is a table name like any other";

    struct Case {
        std::function<void(TTable&)> set;
        const char* message;  // part of the error
    } cases[] = {
        {[](TTable& t) { t.SetTableName("nowhere"); }, "no such table: nowhere"},
        {[](TTable& t) { t.SetTableName("customer\"; DROP TABLE customer; --"), void(); }, "no such table"},
        {[](TTable& t) { t.SetTableName(""); }, "Customers: no table name"},
        {[](TTable& t) { t.SetTableName("a..b"); }, "Customers: 'a..b' is not a table name"},
        {[](TTable& t) {
             t.SetTableName("customer");
             t.SetDatabaseName(*dir_ / "missing.db");
         },
         "Customers: no such database: "},
    };
    for (const auto& c : cases) {
        TTable t(nullptr);
        t.SetName("Customers");
        t.SetDatabaseName(file_);
        c.set(t);
        try {
            t.Open();
            ADD_FAILURE() << c.message;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().rfind("Customers: ", 0), 0u) << e.Message();
        }
        EXPECT_FALSE(t.Active());
    }
    // test -e exits nonzero when the path is absent. Opening a missing file must not create it.
    EXPECT_FALSE(test_support::run("test -e " + shell_quote(*dir_ / "missing.db")).status == 0)
        << "a missing database is never made";
    EXPECT_EQ(sqlite("SELECT count(*) FROM customer"), "4");

    TQuery query(nullptr);
    query.SetName("Q");
    query.SetDatabaseName(file_);
    query.SQL()->Add("SELECT nonsense FROM customer WHERE id = :ID");
    // The parameter can be set before Open because it comes from the SQL text. The SQLite error
    // that follows is passed on inside the message.
    query.ParamByName("ID")->SetAsInteger(1);
    try {
        query.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("no such column: nonsense"), std::string::npos) << e.Message();
    }
    // The new text still names ID, so the parameter stays and is then given text that is not an
    // integer. Open must raise the parameter's own message rather than a SQLite error.
    query.SQL()->SetText("SELECT id FROM customer WHERE id = :ID");
    query.ParamByName("ID")->SetDataType(ftInteger);
    query.ParamByName("ID")->SetText("one");
    try {
        query.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Q: parameter ID: 'one' is not an integer");
    }
}

TEST_F(QueryOnSqlite, AReadOnlyDatabaseRefusesEveryChange) {
    // Refused before they run, whether the file is opened read-only or not.
    for (bool read_only : {true, false})
        for (const char* sql : {"DELETE FROM customer", "DROP TABLE customer", "UPDATE customer SET name = 'x'",
                                "INSERT INTO customer(id) VALUES (9)", "PRAGMA user_version = 3",
                                "DELETE FROM customer RETURNING id", "PRAGMA journal_mode = wal"}) {
            TQuery query(nullptr);
            query.SetName("Q");
            query.SetDatabaseName(file_);
            query.SetReadOnlyDatabase(read_only);
            query.SQL()->Add(sql);
            try {
                query.Open();
                ADD_FAILURE() << sql;
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message().rfind("Q: ", 0), 0u) << e.Message();
            }
        }
    // Afterwards sqlite3 finds the journal mode still delete, the four customers unchanged and
    // user_version still 0.
    EXPECT_EQ(sqlite("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(sqlite("SELECT count(*), min(name), max(name) FROM customer"), "4|Ana|Zé");
    EXPECT_EQ(sqlite("PRAGMA user_version"), "0");
    TQuery query(nullptr);
    query.SetDatabaseName(file_);
    query.SetReadOnlyDatabase(true);
    query.SQL()->Add("SELECT count(*) FROM customer");
    query.Open();
    // A read-only database still answers a plain SELECT.
    EXPECT_EQ(query.Fields()[0].AsInteger(), 4) << "reading works";
}

// Over ODBC a command is looked at before it is sent, as the server reads
// T-SQL: only one statement that reads passes. Statements are judged, not
// words: REPLACE is a function and a column may be named `release`,
// `backup` or `set`; but T-SQL needs no ';' between statements, so a word
// that would begin another statement where the query may end is refused,
// as is whatever hides a write inside a query or behind a comment.
TEST(ReadOnlyCommands, OnlyOneReadingStatementPasses) {
    // read_only_command_problem returns an empty string for an accepted command and otherwise a
    // message. reads is true exactly where the message must be empty.
    struct Case {
        const char* sql;
        bool reads;
    };
    const Case cases[] = {
        {"select * from orders", true},
        {"  SELECT [delete], 'insert into x' FROM t -- drop table t\n;", true},
        {"with o as (select * from orders) select * from o", true},
        {"values (1), (2)", true},
        {"select \"update\" from t /* delete */", true},
        {"select replace('a b', ' ', '') as x", true},
        {"select replace(name, 'a', 'b') from customers where replace(code, ' ', '') = 'x'", true},
        {"select release, backup, [set] from t", true},
        {"select set from t", true},
        {"select x as release, y as backup, z as set from t", true},
        {"select t.backup, t.set, t.release from t where backup = 1 and set > 2", true},
        {"select top (5) percent with ties a from t order by a desc", true},
        {"select distinct top 3 a, b from t", true},
        {"select a, count(*) over (partition by b order by c rows between unbounded preceding and current row) from t",
         true},
        {"with c as (select 1 as x), d (y) as (select 2) select * from c cross join d", true},
        {"select * from t with (nolock) inner join u on t.id = u.id left outer join v on v.id = u.id", true},
        {"select * from t cross apply f(t.id) as x outer apply g(x.y)", true},
        {"select a from t union all select b from u except select c from v order by 1 offset 5 rows fetch next 10 "
         "rows only",
         true},
        {"select (select max(a) from u) as m, case when a > 1 then 'x' else 'y' end as k from t", true},
        {"select case a when 1 then 'one' end from t", true},
        {"select name from sys.tables for xml path(''), type", true},
        {"select * from t for system_time as of '2024-01-01' as h", true},
        {"select a from t group by a with rollup having count(*) > 1", true},
        {"select a from t group by grouping sets ((a), ())", true},
        {"select convert(varchar(10), getdate(), 120), cast(1.5 as decimal(10, 2)), coalesce(null, 1), nullif(1, 2)",
         true},
        {"select {fn ucase('a')} as u, {d '2024-01-01'} as d", true},
        {"select N'a\u00e7\u00e3o' as texto, 0x1F as b, $12.50 as m, 1e3 as e, @@rowcount as r, ? as p", true},
        {"select * from (values (1, 'a'), (2, 'b')) as v (n, s)", true},
        {"select * from src pivot (sum(v) for k in ([a], [b])) as p", true},
        {"select 'a' as x;", true},
        {"select pre\u00e7o, \u540d\u524d from produtos", true},
        {"select a from t where exists (select 1 from u where u.a = t.a) and b in (1, 2) and c like 'x%' escape '!' "
         "and d between 1 and 2 and e is not null",
         true},
        {"select -a, ~b, a % 2, a & 1, 'x' + 'y', geography::Point(1, 2, 4326) from t", true},
        {"/* nested /* comment */ still */ select 1", true},
        {"select 1 -- delete from t", true},
        {"select 1 as \"delete\", [insert into x] from t", true},
        {"(select 1) union (select 2)", true},
        {"select @v = a from t", true},
        {"select * from dbo..orders o where o.id = 1", true},
        {"delete from orders", false},
        {"delete from orders returning id", false},
        {"with o as (select 1) delete from orders", false},
        {"with o as (select 1) update orders set a = 1", false},
        {"select * into copy from orders", false},
        {"select a into #copy from orders", false},
        {"select 1; delete from orders", false},
        {"select 1;;  select 2", false},
        {"select 1 delete from orders", false},
        {"select 1 where 1 = 1 delete from orders", false},
        {"select a from t backup database x to disk = 'y'", false},
        {"select 1 backup database x to disk = 'y'", false},
        {"select 1, backup database x to disk = 'y'", false},
        {"select 1 shutdown", false},
        {"select 1 checkpoint", false},
        {"select 1 commit", false},
        {"select 1 begin tran", false},
        {"select 1 set nocount on", false},
        {"select 1 use master", false},
        {"select 1 declare @x int", false},
        {"select 1 dbcc checkdb", false},
        {"select 1 waitfor delay '00:00:10'", false},
        {"select 1 merge t using u on 1 = 1 when matched then delete;", false},
        {"select 1 exec sp_who", false},
        {"select 1 x (select 2)", false},
        {"(select 1) delete from orders", false},
        {"select 1 throw 50000, 'x', 1", false},
        {"select * from t where a = 1 receive top (1) * from q", false},
        {"select a from t x disable trigger all on database", false},
        {"select * from t where a = 1 enable trigger tr on t", false},
        {"select 1 as x with c as (select 1) delete from orders", false},
        {"select * from t for update", false},
        {"pragma journal_mode=wal", false},
        {"exec sp_who", false},
        {"execute('delete from orders')", false},
        {"sp_who", false},
        {"insert into t values (1)", false},
        {"select * from openquery(srv, 'delete from orders')", false},
        {"select * from openrowset('SQLNCLI', 'x', 'delete from orders')", false},
        {"select * from opendatasource('SQLNCLI', 'x').db.dbo.t", false},
        {"select next value for dbo.seq", false},
        {"select (select next value for dbo.seq)", false},
        {"select 1 as x {call dbo.wipe}", false},
        {"select 1 as x {?= call dbo.wipe}", false},
        {"select 1 as x -- {call dbo.wipe}", false},
        {"/* /* */ select 1 -- */ delete from orders", false},
        {"select 'unclosed", false},
        {"select 1 /* unclosed", false},
        {"select (1", false},
        {"select (1; delete from orders)", false},
        {"select a\u00a0backup database x to disk = 'y'", false},
        {"select a\u037e delete from orders", false},
        {"select 1 x: delete from orders", false},
        {"", false},
        {"-- nothing", false},
    };
    for (const Case& c : cases) EXPECT_EQ(data::read_only_command_problem(c.sql).empty(), c.reads) << c.sql;
    // Two statements and a write get different messages, and a command that is only a comment
    // counts as empty.
    EXPECT_EQ(data::read_only_command_problem("select 1; delete from orders"), "only one SQL statement allowed");
    EXPECT_EQ(data::read_only_command_problem("select 1 backup database x to disk = 'y'"),
              "the command would change the database");
    EXPECT_EQ(data::read_only_command_problem("  -- nothing"), "the command is empty");
}

// A database name is a connection string when it begins with a pair and
// holds a key of one, wherever that key comes; every other name is a
// file, however many '=' and ';' it holds.
TEST(DatabaseNames, AreFilesUnlessTheyReadAsAConnectionString) {
    // Keys match without regard to case, leading spaces and empty ';' segments are allowed, and a
    // key may come after other pairs. In the false list, paths that hold '=' or ';' stay files, as
    // do a path followed by Database= and a path segment named Server=.
    for (const char* name : {"DRIVER=SQLite3;Database=x.db", "dsn=Shop", " Data Source=srv;Initial Catalog=x",
                             "Provider=SQLOLEDB;Data Source=srv", "Server=host", "Database=s.db;DRIVER=SQLite3",
                             "StepAPI=1;DRIVER=SQLite3", ";;DRIVER=SQLite3", "User ID=sa;Password=x;Data Source=h",
                             "x;Password=y;Data Source=h", "/tmp/a;pwd=y"})
        EXPECT_TRUE(data::is_connection_string(name)) << name;
    for (const char* name : {"shop.db", "/tmp/a=b.db", "x=1;y.db", "weird;name}.db", "file:x.db?mode=rwc", "",
                             "/tmp/x;Database=other.db", "/tmp/Server=x.db"})
        EXPECT_FALSE(data::is_connection_string(name)) << name;
    // A FIFO named like a database must be refused with "is not a database file". A directory is
    // refused as well.
    test_support::ScratchDir dir("query-test");
    const std::string fifo = dir / "pipe.db";
    ASSERT_EQ(test_support::run_status("mkfifo " + shell_quote(fifo)), 0);
    TQuery query(nullptr);
    query.SetName("Q");
    query.SetDatabaseName(fifo);
    query.SQL()->Add("select 1");
    try {
        query.Open();
        FAIL() << "a FIFO opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Q: " + fifo + " is not a database file");
    }
    query.SetDatabaseName(dir.path());
    EXPECT_THROW(query.Open(), EDatabaseError);
}

// The SQLite file a database name reads: the name itself, or the Database of
// an ODBC string for SQLite's driver (a file: URI as its path); none for a
// server's connection string.
TEST(DatabaseNames, NameTheSqliteFileTheyRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"shop.db", "shop.db"},
        {"/tmp/a=b.db", "/tmp/a=b.db"},
        {"DRIVER=SQLite3;Database=/data/shop.db", "/data/shop.db"},
        {"driver={SQLite3 ODBC Driver}; database = {/data/a;b.db}", "/data/a;b.db"},
        {"DRIVER=SQLite3;Database=file:/data/my%20shop.db?mode=ro", "/data/my shop.db"},
        {"DRIVER=SQLite3;Database=file:///data/shop.db", "/data/shop.db"},
        {"DRIVER=SQLite3;Database=file:rel.db#x", "rel.db"},
        {"DRIVER=FreeTDS;Server=db1;Database=shop", ""},
        {"Provider=SQLOLEDB;Data Source=srv;Initial Catalog=shop", ""},
        {"DSN=Shop", ""},
        {"DRIVER=SQLite3;Database=:memory:", ""},
        {"DRIVER=SQLite3;Database=file:x?mode=memory&cache=shared", ""},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(data::sqlite_database_file(name), file) << name;
}

// Two datasets created with the form as their owner are written to layout text and read into a new
// component. Writing the copy must give the same text. RegisterClasses comes before reading, so
// the reader can make TQuery and TTable from the names in the text.
TEST_F(QueryOnSqlite, LayoutsStoreQueriesAndTablesAndOpenThem) {
    TComponent form(nullptr);
    auto* query = new TQuery(&form);
    query->SetName("Orders");
    query->SetDatabaseName(file_);
    query->SQL()->Add("SELECT id, amount * 2 AS twice FROM \"order\"");
    query->SQL()->Add("WHERE customer = :Cust AND qty < :MaxQty AND note <> :Note ORDER BY id");
    // ParamByName matches without regard to case, so "cust" finds :Cust.
    query->ParamByName("cust")->SetAsInteger(3);
    query->ParamByName("maxqty")->SetAsFloat(40.5);
    query->ParamByName("note")->SetAsString("n'1");
    query->FieldKinds()->Add("twice=ftFloat");
    query->SetUniDirectional(true);
    // The datasets are active when written. The checks below show that the copy opens its query
    // once the layout is loaded.
    query->SetActive(true);
    auto* table = new TTable(&form);
    table->SetName("Customers");
    table->SetDatabaseName(file_);
    table->SetTableName("customer");
    table->SetActive(true);

    const std::string text = core::write_component(form);
    RegisterClasses({TQuery::StaticClass(), TTable::StaticClass()});
    TComponent copy(nullptr);
    core::read_component_into(copy, text);
    EXPECT_EQ(core::write_component(copy), text) << text;
    auto* q = dynamic_cast<TQuery*>(copy.FindComponent("Orders"));
    auto* t = dynamic_cast<TTable*>(copy.FindComponent("Customers"));
    ASSERT_TRUE(q && t);
    EXPECT_TRUE(q->Active()) << "opened once the layout is loaded";
    EXPECT_TRUE(q->UniDirectional());
    EXPECT_EQ(q->ParamByName("MaxQty")->DataType(), ftFloat);
    EXPECT_EQ(q->FieldByName("twice").DataType(), ftFloat);
    EXPECT_EQ(t->RecordCount(), 4);
    std::string ids;
    for (; !q->Eof(); q->Next()) ids += q->Fields()[0].AsString() + ",";
    // group_concat joins the ids with ',', and the appended ',' matches the trailing comma that
    // the loop adds after each id.
    EXPECT_EQ(ids, sqlite("SELECT group_concat(id) || ',' FROM (SELECT id FROM \"order\" WHERE customer = 3 AND "
                          "qty < 40.5 ORDER BY id)"));

    // A stored parameter that its type cannot read fails when the query opens.
    std::string bad = text;
    // The MaxQty value is stored in the text as "40.5". Six characters, quotes included, are
    // replaced with "lots".
    auto at = bad.find("\"40.5\"");
    ASSERT_NE(at, std::string::npos) << text;
    bad.replace(at, 6, "\"lots\"");
    TComponent broken(nullptr);
    try {
        // The query opens while the layout loads, so reading the text itself raises, naming the
        // parameter and its text.
        core::read_component_into(broken, bad);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("parameter MaxQty: 'lots' is not a number"), std::string::npos) << e.Message();
    }
}

// The columns cover many declared types, including none at all (u), plus three computed columns.
// The second row is NULL everywhere, and the third holds extreme integers, empty texts and blobs,
// and text in numeric columns.
TEST(SqliteFiles, ReadAsTheSqliteOdbcDriverReadsThem) {
    // The same query over the file, read by the library and through the
    // driver: the same fields, types, sizes and values.
    test_support::ScratchDir dir("sqlite-equal");
    const std::string file = dir / "kinds.db";
    auto made = test_support::run("sqlite3 " + shell_quote(file) + " " + shell_quote(R"(
        CREATE TABLE t(a INTEGER, b INT, c BIGINT, d SMALLINT, e TINYINT, f REAL, g FLOAT, h DOUBLE, i NUMERIC,
                       j DECIMAL(10,2), k TEXT, l VARCHAR(10), m CHAR(3), n BOOLEAN, o DATE, p TIME, q DATETIME,
                       r TIMESTAMP, s BLOB, u, v NVARCHAR(20), x MONEY, y BIT, z CLOB, aa UNSIGNED BIG INT,
                       ab VARCHAR, ac DOUBLE PRECISION, ad VARBINARY(4), ae LONGVARCHAR, af INT8, ag integer);
        INSERT INTO t VALUES (1, -2, 9223372036854775807, -32768, 255, 1.5, -0.1, 1e300, 12.5, 12.34, 'Café', 'abc',
                              'xy', 1, '2024-01-05', '23:59:58', '2024-02-29 07:05:00', '2024-02-29 07:05:00.250',
                              x'00ff10', 4.25, 'São', 9.99, 0, 'clob', 7, 'v', 2.5, x'0a0d', 'long', 8, 9);
        INSERT INTO t(a) VALUES (NULL);
        INSERT INTO t VALUES (-9223372036854775808, 0, 0, 0, 0, 0.0, 3, -5, 'n', 'd', '', '', '', 0, '', '', '', '',
                              x'', 'txt', '', 'm', 1, '', 'u', '', 0.0, x'', '', 'x', ' 12 ');
    )"));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string sql = "SELECT *, a + 1 AS sum1, 'lit' AS lit, 2.5 * a AS prod FROM t";
    TQuery library(nullptr);
    library.SetDatabaseName(file);
    library.SQL()->Add(sql);
    library.Open();
    TQuery driver(nullptr);
    // The driver is reached through a connection string with StepAPI=1, and the file name is given
    // in Database.
    driver.SetDatabaseName("DRIVER=SQLite3;StepAPI=1;Database=" + file);
    driver.SQL()->Add(sql);
    driver.Open();
    ASSERT_EQ(library.FieldCount(), driver.FieldCount());
    for (int i = 0; i < library.FieldCount(); ++i) {
        const TField& a = library.Fields()[i];
        const TField& b = driver.Fields()[i];
        EXPECT_EQ(a.FieldName(), b.FieldName());
        // Types are compared through FieldTypeNames, so a failure prints readable kind names.
        EXPECT_EQ(FieldTypeNames()[a.DataType()], FieldTypeNames()[b.DataType()]) << a.FieldName();
        EXPECT_EQ(a.Size(), b.Size()) << a.FieldName();
    }
    int rows = 0;
    // Both queries advance in step, one row each time round, and the driver must not reach Eof
    // before the library does.
    for (; !library.Eof(); library.Next(), driver.Next(), ++rows) {
        ASSERT_FALSE(driver.Eof());
        for (int i = 0; i < library.FieldCount(); ++i) {
            const TField& a = library.Fields()[i];
            const TField& b = driver.Fields()[i];
            EXPECT_EQ(a.IsNull(), b.IsNull()) << a.FieldName() << " row " << rows;
            EXPECT_EQ(a.AsString(), b.AsString()) << a.FieldName() << " row " << rows;
        }
    }
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(driver.Eof());
    // Next past the end leaves the driver at Eof without raising.
    driver.Next();
    EXPECT_TRUE(driver.Eof());
}

// Rows of wide text come a few to a block, read directly or through the
// ODBC driver, so a dataset that keeps a block or two keeps a few of them
// (1,200 rows of 1 MB each once all stood in memory at once); narrow rows
// still come 512 to a block; every row comes back whole, in order.
TEST(SqliteFiles, WideRowsComeAFewToABlock) {
    // printf('%d %.*c', i, 400000, 'x') writes the id, a space and 400000 copies of 'x'. The first
    // 40 notes are therefore digits + 1 + 400000 characters long, and the rest are short ('n' ||
    // i).
    test_support::ScratchDir dir("sqlite-wide");
    const std::string file = dir / "wide.db";
    auto made = test_support::run("sqlite3 " + shell_quote(file) + " " + shell_quote(R"(
        CREATE TABLE t(id INTEGER, note TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
        INSERT INTO t SELECT i, printf('%d %.*c', i, 400000, 'x') FROM n;
        WITH RECURSIVE n(i) AS (SELECT 41 UNION ALL SELECT i + 1 FROM n WHERE i < 1100)
        INSERT INTO t SELECT i, 'n' || i FROM n;
    )"));
    ASSERT_EQ(made.status, 0) << made.output;
    // Both the library and the ODBC driver must return all 1100 rows whole and in order.
    for (const std::string& name : {file, "DRIVER=SQLite3;Database=" + file}) {
        SCOPED_TRACE(name);
        TQuery query(nullptr);
        query.SetDatabaseName(name);
        query.SQL()->Add("SELECT id, note FROM t ORDER BY id");
        query.Open();
        int rows = 0;
        for (; !query.Eof(); query.Next()) {
            ++rows;
            ASSERT_EQ(query.Fields()[0].AsInteger(), rows);
            const std::string note = query.Fields()[1].AsString();
            if (rows <= 40) {
                ASSERT_EQ(note.size(), std::to_string(rows).size() + 1 + 400000u);
            } else {
                ASSERT_EQ(note, "n" + std::to_string(rows));
            }
        }
        EXPECT_EQ(rows, 1100);
    }
    data::SqliteDatabase db;
    db.open(file, true);
    // The block sizes are read straight from the SQLite layer, which is what the expected list
    // below describes.
    auto cursor = db.open_cursor("SELECT id, note FROM t ORDER BY id", {}, 0);
    data::RowBlock block;
    std::vector<std::size_t> sizes;
    while (cursor->next_block(block)) sizes.push_back(block.rows);
    // 400 KB a row: three rows take a block past 1 MiB; the last wide row
    // begins a block that narrow rows fill to 512.
    std::vector<std::size_t> want(13, 3);
    // Thirteen blocks of 3 hold wide rows 1 to 39. Row 40 starts a block that narrow rows fill to
    // 512 (rows 40 to 551). A full 512 follow (552 to 1063), and 37 remain (1064 to 1100), for 39
    // + 512 + 512 + 37 = 1100.
    want.insert(want.end(), {512, 512, 37});
    EXPECT_EQ(sizes, want);
}
