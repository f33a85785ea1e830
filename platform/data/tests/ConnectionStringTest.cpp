// Translation of connection strings for the ODBC driver manager.
#include <gtest/gtest.h>

#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DBErrors.h"
#include "platform/data/Odbc.h"

using data::odbc_connection_string;

namespace {

std::string tds_driver() {
    std::string path = data::find_driver("libtdsodbc.so");
    return path.empty() ? "FreeTDS" : path;
}

}  // namespace

TEST(ConnectionString, SqlServerStringsBecomeFreeTdsStrings) {
    const std::string tail = "TDS_Version=7.4;ClientCharset=UTF-8;";
    const std::string head = "DRIVER=" + tds_driver() + ";";
    struct Case {
        std::string ado, odbc;
    };
    const Case cases[] = {
        // The backup job's own string: blanks round "=" and no ";" after the password.
        {"Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=SRV01;Initial Catalog=Loja;"
         "User ID = BKP;Password=Hq4Zp7Wm3c519",
         "Server=SRV01;Database=Loja;UID=BKP;PWD=Hq4Zp7Wm3c519;"},
        {"Data Source=db.example.com,1500;Initial Catalog=Loja", "Server=db.example.com;Port=1500;Database=Loja;"},
        {"Data Source=SRV01\\SQLEXPRESS;Initial Catalog=Loja", "Server=SRV01\\SQLEXPRESS;Database=Loja;"},
        {"Data Source=SRV01\\SQLEXPRESS,1500", "Server=SRV01;Port=1500;"},
        {"Data Source=tcp:10.0.0.5,1433", "Server=10.0.0.5;Port=1433;"},
        {"Data Source=(local);Initial Catalog=Loja", "Server=127.0.0.1;Database=Loja;"},
        {"Data Source=.", "Server=127.0.0.1;"},
        {"Data Source=", "Server=;"},
        {"Server=SRV;Database=Loja;UID=u;PWD=p", "Server=SRV;Database=Loja;UID=u;PWD=p;"},
        // Values that the ODBC form must brace: ';', braces, blanks at the ends.
        {"Data Source=SRV;Password=\"a;b\"", "Server=SRV;PWD={a;b};"},
        {"Data Source=SRV;Password='it''s'", "Server=SRV;PWD=it's;"},
        {"Data Source=SRV;Password={x}}y}", "Server=SRV;PWD=x}y;"},
        {"Data Source=SRV;Initial Catalog=\" Loja \"", "Server=SRV;Database={ Loja };"},
        // Keys without regard to case; the last one given wins.
        {"data source=A;DATA SOURCE=B", "Server=B;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odbc_connection_string(c.ado), head + c.odbc + tail) << c.ado;
}

TEST(ConnectionString, OdbcStringsPassWithTheDriverFound) {
    std::string sqlite = data::find_driver("libsqlite3odbc.so");
    ASSERT_FALSE(sqlite.empty()) << "the SQLite ODBC driver is not installed";
    EXPECT_EQ(odbc_connection_string("DRIVER=SQLite3;Database=/tmp/a b.db"),
              "DRIVER=" + sqlite + ";Database=/tmp/a b.db;StepAPI=1;");
    EXPECT_EQ(odbc_connection_string("Driver={SQLite3};Database={/tmp/x;y.db}"),
              "Driver=" + sqlite + ";Database={/tmp/x;y.db};StepAPI=1;");
    // The SQLite driver steps through a result unless the string says otherwise.
    EXPECT_EQ(odbc_connection_string("DRIVER=SQLite3;Database=a.db;stepapi=0"),
              "DRIVER=" + sqlite + ";Database=a.db;stepapi=0;");
    EXPECT_EQ(odbc_connection_string("DSN=Stock;UID=me"), "DSN=Stock;UID=me;");
    EXPECT_EQ(odbc_connection_string("DRIVER={ODBC Driver 18 for SQL Server};Server=s"),
              "DRIVER=ODBC Driver 18 for SQL Server;Server=s;");
}

TEST(ConnectionString, WhatCannotBePassedIsRefusedWithoutShowingTheString) {
    for (const char* text : {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb;Password=s3cret",
                             "Data Source=c:\\x.mdb;Password=\"s3cret;}\""}) {
        try {
            odbc_connection_string(text);
            FAIL() << "no error for " << text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().find("s3cret"), std::string::npos);
            EXPECT_EQ(e.Message().find("x.mdb"), std::string::npos);
        }
    }
}

TEST(ConnectionString, ParsingKeepsOrderAndSkipsEmptyPieces) {
    auto pairs = data::parse_connection_string(";;A = 1 ; junk;B=\"x;\"\"y\";C=");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"A", "1"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"B", "x;\"y"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"C", ""}));
}

// Each driver takes the keys known for it and no other: what one driver
// reads as a database option may mean something else to another.
TEST(ConnectionString, EachDriverTakesOnlyItsOwnKeys) {
    const std::string sqlite = "DRIVER=SQLite3;Database=/tmp/a.db;";
    const std::string tds = "DRIVER=FreeTDS;Server=h;Port=1;";
    struct Case {
        std::string odbc;
        std::string problem;  // "" when the string may be used
    };
    const Case cases[] = {
        {sqlite + "StepAPI=1;Timeout=100;NoCreat=1;BigInt=1;Description=x", ""},
        {tds + "Database=d;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;Timeout=5", ""},
        {"DRIVER=" + tds_driver() + ";Server=h;Port=1;UID=u;PWD={a;b}", ""},
        {sqlite + "Server=h", "the connection sets Server, which is none of the keys"},
        {sqlite + "LoadExt=/tmp/x.so", "the connection sets LoadExt, which is none of the keys"},
        {sqlite + "Attach=/tmp/b.db", "the connection sets Attach, which is none of the keys"},
        {tds + "StepAPI=1", "the connection sets StepAPI, which is none of the keys"},
        {tds + "Servername=x", "the connection sets Servername, which is none of the keys"},
        {sqlite + " dmenvattr =x", "the connection sets dmenvattr, which is none of the keys"},
        {sqlite + "database=/tmp/b.db", "the connection string gives database twice"},
        {sqlite + "Timeout={1;LoadExt=x}", "the value of Timeout holds ';'"},
        {"DRIVER=NoSuchDriver;Server=h", "the connection's DRIVER is no driver registered on this system"},
        {"DRIVER=/tmp/libx.so;Server=h", "the connection names a driver library that is not installed"},
        {"DSN=NoSuchSource", "the connection's DSN is no data source registered on this system"},
        {sqlite + "Timeout=" + std::string(1025, '1'), "the value of Timeout in the connection string is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.odbc);
        const std::string problem = data::connection_string_problem(c.odbc);
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
}
