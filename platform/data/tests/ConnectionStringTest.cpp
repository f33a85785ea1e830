// Connection strings read into the attributes a driver is given, checked,
// and built into the text the driver reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/data/CommandClock.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DBErrors.h"
#include "platform/data/Odbc.h"
#include "tests/support/TestSupport.h"

namespace {

std::string tds_driver() {
    std::string path = data::find_driver("libtdsodbc.so");
    return path.empty() ? "FreeTDS" : path;
}

// The text a driver is handed for a connection string.
std::string built(const std::string& text, bool read_only = false) {
    return data::driver_string(data::driver_connection(text, read_only));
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
        {"Data Source=SRV;Password={{x}", "Server=SRV;PWD={{x};"},
        {"Data Source=SRV;Initial Catalog=\" Loja \"", "Server=SRV;Database={ Loja };"},
        // Keys without regard to case; the last one given wins.
        {"data source=A;DATA SOURCE=B", "Server=B;"},
    };
    for (const auto& c : cases) EXPECT_EQ(built(c.ado), head + c.odbc + tail) << c.ado;
}

TEST(ConnectionString, OdbcStringsAreBuiltInTheirDriversSpelling) {
    const std::string sqlite = data::find_driver("libsqlite3odbc.so");
    ASSERT_FALSE(sqlite.empty()) << "the SQLite ODBC driver is not installed";
    EXPECT_EQ(built("DRIVER=SQLite3;Database=/tmp/a b.db"), "DRIVER=" + sqlite + ";Database=/tmp/a b.db;StepAPI=1;");
    EXPECT_EQ(built("Driver={SQLite3};database={/tmp/x}}y.db}"), "DRIVER=" + sqlite + ";Database=/tmp/x}y.db;StepAPI=1;");
    // The SQLite driver steps through a result, the string saying so or not.
    EXPECT_EQ(built("DRIVER=SQLite3;Database=a.db;stepapi=1"), "DRIVER=" + sqlite + ";Database=a.db;StepAPI=1;");
    // FreeTDS speaks SQL Server's protocol, in UTF-8, unless told another version.
    EXPECT_EQ(built("driver=FreeTDS;server=h;port=1;tds_version=7.2;clientcharset=utf8"),
              "DRIVER=" + tds_driver() + ";Server=h;Port=1;TDS_Version=7.2;ClientCharset=UTF-8;");
    EXPECT_EQ(built("DRIVER=FreeTDS;Server=h;UID=u"),
              "DRIVER=" + tds_driver() + ";Server=h;UID=u;TDS_Version=7.4;ClientCharset=UTF-8;");
    // A data source is written out: its driver and entries, after the string's own.
    test_support::ScratchDir dir("connection-string");
    test_support::write_file(dir / "odbc.ini", "[Stock]\nDriver = SQLite3\nDatabase = /data/stock.db\nNoCreat = 1\n");
    test_support::write_file(dir / "stock.dsn", "[ODBC]\nDRIVER=SQLite3\nDatabase=/data/file.db\n");
    const char* before = std::getenv("ODBCINI");
    const std::string saved = before ? before : "";
    ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    EXPECT_EQ(built("DSN=Stock;NoCreat=0"), "DRIVER=" + sqlite + ";NoCreat=0;Database=/data/stock.db;StepAPI=1;");
    EXPECT_EQ(built("FILEDSN=" + dir / "stock.dsn"), "DRIVER=" + sqlite + ";Database=/data/file.db;StepAPI=1;");
    if (before)
        ::setenv("ODBCINI", saved.c_str(), 1);
    else
        ::unsetenv("ODBCINI");
}

// A connection that only reads opens its SQLite file as a read-only URI,
// whatever the value held: a path, a URI with other parameters, a database
// in memory (nothing else of such a URI is kept).
TEST(ConnectionString, AReadOnlyConnectionOpensItsFileAsAReadOnlyUri) {
    const std::string head = "DRIVER=" + data::find_driver("libsqlite3odbc.so") + ";Database=";
    const std::pair<std::string, std::string> cases[] = {
        {"/data/a b.db", "file:/data/a%20b.db?mode=ro"},
        {"file:/data/a.db?mode=rwc&vfs=unix-none", "file:/data/a.db?mode=ro"},
        {"file:x.db?mode=memory&mode=rwc", "file:x.db?mode=ro"},
        {"file:x?mode=memory&cache=shared&vfs=unix", "file:memory?mode=memory"},
        {"file::memory:", "file:memory?mode=memory"},
        {":memory:", "file:memory?mode=memory"},
    };
    for (const auto& [value, uri] : cases)
        EXPECT_EQ(built("DRIVER=SQLite3;Database=" + value, true), head + uri + ";StepAPI=1;") << value;
}

// What the driver reads is what was checked: the SQLite driver splits at
// every ';' and knows neither quotes nor braces, so a value holding ';' (in
// quotes, in braces, in a data source's line) would hand it keys of the
// text's choosing (Tracefile, LoadExt); the driver manager reads a leading
// '{' as braces; FreeTDS ends a braced value at a '}' followed by ';'. Such
// values are refused, naming the key, never shown.
TEST(ConnectionString, AValueItsDriverCannotCarryIsRefused) {
    test_support::ScratchDir dir("connection-string");
    test_support::write_file(dir / "smuggle.dsn", "[ODBC]\nDRIVER=SQLite3\nDatabase=x;LoadExt=/tmp/m.so\n");
    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"DRIVER=SQLite3;Database=\"file:x?mode=memory;Tracefile=/home/u/.bashrc;\"", "the value of Database holds ';'"},
        {"DRIVER=SQLite3;Database={x;LoadExt=./m.so}", "the value of Database holds ';'"},
        {"DRIVER=SQLite3;Database='file:a.db?;LoadExt=/tmp/m.so;'", "the value of Database holds ';'"},
        {"FILEDSN=" + dir / "smuggle.dsn", "the value of Database holds ';'"},
        {"DRIVER=SQLite3;Database=a.db;Timeout={1;LoadExt=x}", "the value of Timeout holds ';'"},
        {"DRIVER=SQLite3;Database={{x}", "the value of Database begins with '{'"},
        {"DRIVER=SQLite3;Database=\"a" + std::string(1, '\0') + "b\"", "the value of Database holds a NUL character"},
        {"DRIVER=FreeTDS;Server=h;PWD=\"S3cret;}\"", "the value of PWD holds '}' and a character that needs braces"},
        {"DRIVER=FreeTDS;Server=h;PWD=\" S3cret}\"", "the value of PWD holds '}' and a character that needs braces"},
        {"Data Source=h;Password=\"{S3cret}\"", "the value of PWD holds '}' and a character that needs braces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string problem = data::connection_string_problem(c.text);
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        EXPECT_EQ(problem.find("S3cret"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("LoadExt"), std::string::npos) << problem;
    }
}

// FreeTDS is told only a version of SQL Server's protocol (without one, or
// with one it does not know, it falls back to older protocols whose login
// waits without end) and only UTF-8 (another name made it say "Memory
// allocation failure", and the data layer reads numbers as its narrow text).
TEST(ConnectionString, FreeTdsTakesSqlServerProtocolVersionsAndUtf8) {
    const std::string tds = "DRIVER=FreeTDS;Server=h;Port=1;";
    const std::string version = "the connection's TDS_Version is none of the versions of SQL Server's protocol";
    const std::string charset = "the connection's ClientCharset is not UTF-8";
    const std::pair<std::string, std::string> cases[] = {
        {"TDS_Version=7.0", ""},       {"TDS_Version=7.4", ""},       {"TDS_Version=", ""},
        {"TDS_Version=4.2", version},  {"TDS_Version=5.0", version},  {"TDS_Version=8.0", ""},
        {"TDS_Version=99", version},   {"TDS_Version=auto", version}, {"ClientCharset=UTF-8", ""},
        {"ClientCharset=utf8", ""},    {"ClientCharset=NOSUCH", charset}, {"ClientCharset=ISO-8859-1", charset},
        {"ClientCharset=", charset},
    };
    for (const auto& [key, problem] : cases) {
        SCOPED_TRACE(key);
        const std::string said = data::connection_string_problem(tds + key);
        if (problem.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said.rfind(problem, 0), 0u) << said;
    }
}

TEST(ConnectionString, WhatCannotBePassedIsRefusedWithoutShowingTheString) {
    for (const char* text : {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb;Password=s3cret",
                             "Data Source=c:\\x.mdb;Password=\"s3cret;}\""}) {
        try {
            built(text);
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
        {"DRIVER={ODBC Driver 18 for SQL Server};Server=s", "the connection's DRIVER is no driver registered"},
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

// The watch ends a connect the driver does not end itself: once the login
// time-out (and a second more) has passed, the network connections opened
// since the connect began are shut down, so that a driver waiting on a
// server that accepted and never answers reads the end of them at once.
TEST(ConnectWatch, ShutsDownTheConnectsSocketsAtTheLoginTimeOut) {
    const test_support::SilentListener server;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    // Open before the connect: left alone.
    const int before = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(before, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    data::ConnectWatch watch(1);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(::recv(client, &byte, 1, 0), 0);  // the end of the connection, not a wait without end
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    watch.finish();
    EXPECT_GE(waited, 1.5);
    EXPECT_EQ(watch.stopped(), "the server did not complete the login within the login time-out (1 second)");
    pollfd p{before, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection older than the connect was shut down";
    for (int fd : {before, client}) ::close(fd);
}
