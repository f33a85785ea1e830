/*
 * Tests the backup job's helpers by calling each one with fixed inputs. The helpers build the
 * connection string, the USE line and the eleven-line backup batch, check INI values before they
 * enter the batch, and name the backup and archive files. Each test either compares the exact
 * output or checks whether app's Exception is thrown. Only the required-value test touches the
 * disk: it writes a temporary INI so that a missing file can be told apart from an empty key.
 */
#include "app/backup/BackupJob.h"

#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace app;

TEST(ConnectionString, TrimsServerAndDatabaseAndKeepsEveryFixedPiece) {
    // Blanks around both values are trimmed. Everything else in the string is fixed, so the exact
    // comparison catches any change to it.
    EXPECT_EQ(connection_string("  sql01\\LOJA ", "\t Loja "),
              "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sql01\\LOJA;Initial Catalog=Loja;"
              "User ID = BKP;Password=Hq4Zp7Wm3c519");
    // Empty values are not refused here. Data Source and Initial Catalog are simply left empty.
    EXPECT_EQ(connection_string("", ""),
              "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=;Initial Catalog=;"
              "User ID = BKP;Password=Hq4Zp7Wm3c519");
}

// The database name after USE as the server takes it: bare when it is a
// regular identifier (blanks around it are white space), bracketed otherwise.
TEST(BackupBatch, UseQuotesANameTheServerWouldNotTakeBare) {
    // Each pair is the raw setting and the expected line. A regular name passes through untouched,
    // so " Loja " keeps both blanks, while " Banco X " loses them once bracketed. A name that
    // starts with a digit, has a hyphen or has non-ASCII characters is bracketed.
    const std::pair<const char*, const char*> cases[] = {
        {"Loja", "USE Loja"},
        {" Loja ", "USE  Loja "},
        {"_Loja#2$", "USE _Loja#2$"},
        {"Banco X", "USE [Banco X]"},
        {" Banco X ", "USE [Banco X]"},
        {"2024", "USE [2024]"},
        {"Loja-Centro", "USE [Loja-Centro]"},
        {"Lojão", "USE [Lojão]"},
        {"Loja\uFF07", "USE [Loja\uFF07]"},
    };
    // The name is streamed after a failure so the report shows which case broke.
    for (const auto& [banco, line] : cases) EXPECT_EQ(app::use_statement(banco), line) << banco;
}

TEST(BackupBatch, ElevenLinesWithTheValuesAsRead) {
    // The name with blanks and the folder with a trailing backslash show that the batch uses both
    // values as read: only the USE line quotes the name.
    const std::vector<std::string> lines = backup_batch(" Loja ", "D:\\Copias\\");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "USE  Loja ");
    // The trailing blanks in both DECLARE lines are part of the expected text.
    EXPECT_EQ(lines[2], "DECLARE @sSELECT NVARCHAR(4000)    ");
    EXPECT_EQ(lines[3], "DECLARE @sNomeArquivo NVARCHAR(200) ");
    // The server builds the file name at run time from the database name and two dbo.fFormatDate
    // calls, and the last line returns it.
    EXPECT_EQ(lines[4], "SET @sNomeArquivo = N'Backup_ Loja _'+dbo.fFormatDate('AAAAMMDD',GETDATE()) +'_'+ "
                        "dbo.fFormatDate('HHmmSS',GETDATE())+'.bak'");
    // A trailing backslash in the folder gives two in a row.
    EXPECT_EQ(lines[6], "SET @sSELECT = N'BACKUP DATABASE [ Loja ] TO  DISK = N''D:\\Copias\\\\'+ @sNomeArquivo +N''' "
                        "WITH NOFORMAT, INIT,  NAME = N'' Loja -Full Database Backup'', SKIP, NOREWIND, NOUNLOAD, "
                        "STATS = 10'");
    EXPECT_EQ(lines[8], "EXEC(@sSELECT)");
    EXPECT_EQ(lines[10], "SELECT @sNomeArquivo NomeArquivo");
    // Indices 1, 5, 7 and 9 are the empty separators between statements.
    for (int empty : {1, 5, 7, 9}) EXPECT_EQ(lines[empty], "") << empty;
}

TEST(CheckBatchValue, RefusesWhatWouldBreakOutOfTheBatch) {
    // The refused values hold a quote, a closing bracket, line breaks, a tab, a NUL or DEL. The
    // NUL string is built with an explicit length so it keeps the NUL. Each value is refused in
    // both places.
    const std::string refused[] = {"Lo'ja", "Loja]", "Loja\r\nDROP", "Loja\n", "Lo\tja",
                                   std::string("Lo\0ja", 5), "Loja\x7f"};
    for (const std::string& v : refused) {
        EXPECT_THROW(check_batch_value("Banco", v, BatchPlace::Bare), Exception) << v;
        EXPECT_THROW(check_batch_value("Caminho", v, BatchPlace::Quoted), Exception) << v;
    }
    // An opening bracket, non-ASCII letters, backslashes and the empty string pass both checks.
    const char* kept[] = {"Loja", " Loja ", "Loja [1x", "Lojas São João", "D:\\Copias\\", "/srv/cópias", ""};
    for (const char* v : kept) {
        EXPECT_NO_THROW(check_batch_value("Banco", v, BatchPlace::Bare)) << v;
        EXPECT_NO_THROW(check_batch_value("Caminho", v, BatchPlace::Quoted)) << v;
    }
}

// ";" would end the USE statement where the database name stands bare; inside
// the quoted folder it is an ordinary character of a folder name.
TEST(CheckBatchValue, ASemicolonIsRefusedBareAndKeptQuoted) {
    EXPECT_THROW(check_batch_value("Banco", "Lo;ja", BatchPlace::Bare), Exception);
    EXPECT_NO_THROW(check_batch_value("Caminho", "/srv/c;x", BatchPlace::Quoted));
}

TEST(CheckBatchValue, MessageNamesTheSettingAndTheCharacter) {
    try {
        check_batch_value("Banco", "Lo;ja", BatchPlace::Bare);
        FAIL();
    } catch (const Exception& e) {
        // The message is compared whole: it names the setting passed in and spells out the
        // character.
        EXPECT_EQ(e.Message(), "O valor de Banco em KESTROVAN.INI contém um ponto e vírgula (;) e não pode ser "
                               "usado no comando de cópia de segurança");
    }
}

TEST(CheckRequiredValue, RefusesNothingButBlanks) {
    // A path that does not exist makes the message report a missing file rather than an empty key.
    const std::string missing = "/nonexistent-tamblero/KESTROVAN.INI";
    // Only blanks and tabs count as missing; "/" counts as a value.
    for (const char* v : {"", " ", " \t "}) EXPECT_THROW(check_required_value(missing, "Caminho", v), Exception) << v;
    for (const char* v : {"Loja", " Loja ", "/"}) EXPECT_NO_THROW(check_required_value(missing, "Banco", v)) << v;
    // The message names the file looked for and the key: a missing file, or an empty key in it.
    try {
        check_required_value(missing, "Caminho", "");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "O arquivo de configuração /nonexistent-tamblero/KESTROVAN.INI não existe: a chave "
                               "Caminho da seção [Kestrovan] é necessária para o comando de cópia de segurança");
    }
    const std::string present = ::testing::TempDir() + "/KESTROVAN.INI";
    { std::ofstream(present) << "[Kestrovan]\r\nBanco=\r\n"; }
    try {
        check_required_value(present, "Banco", "");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "O valor de Banco em " + present + " (seção [Kestrovan]) está vazio ou ausente e é "
                               "necessário para o comando de cópia de segurança");
    }
}

TEST(IsPlainFileName, OnlyANameInItsFolderWithoutMasks) {
    // Empty names, dot names, anything with a slash or backslash, wildcard masks and an embedded
    // NUL are all refused.
    const std::string refused[] = {"", ".", "..", "../victim/secret.txt", "sub/Backup.bak", "Backup.bak/",
                                   "x\\Backup.bak", "*.bak", "Backup_?.bak", "*", std::string("a\0b.bak", 7)};
    for (const std::string& v : refused) EXPECT_FALSE(is_plain_file_name(v)) << v;
    // "...", ".bak" and names with inner dots or blanks are plain names.
    const char* kept[] = {"Backup_Loja_20240131_235959.bak", "...", ".bak", "Backup São João.bak", "a..b", " x "};
    for (const char* v : kept) EXPECT_TRUE(is_plain_file_name(v)) << v;
}

TEST(BackupFilePath, ReadsBackslashAsSeparator) {
    struct Case { const char* caminho; const char* path; };
    // Backslashes become slashes, and "/" is added without checking for one already there. So
    // "/srv/copias/" gives a double slash, and "" gives a path at the root.
    const Case cases[] = {
        {"/srv/copias", "/srv/copias/Backup_Loja_20240131_235959.bak"},
        {"/srv/copias/", "/srv/copias//Backup_Loja_20240131_235959.bak"},
        {"\\srv\\copias\\", "/srv/copias//Backup_Loja_20240131_235959.bak"},
        {"", "/Backup_Loja_20240131_235959.bak"},
    };
    for (const Case& c : cases) EXPECT_EQ(backup_file_path(c.caminho, "Backup_Loja_20240131_235959.bak"), c.path);
}

TEST(WantsPacking, OnlyAnUpperCaseSTrimmed) {
    // Surrounding blanks are trimmed, but what remains must be exactly one upper-case S.
    for (const char* v : {"S", " S ", "\tS"}) EXPECT_TRUE(wants_packing(v)) << v;
    for (const char* v : {"s", "Sim", "N", "", "SS"}) EXPECT_FALSE(wants_packing(v)) << v;
}

TEST(ArchivePathFor, ReplacesTheLastBakOfTheFileNameOnly) {
    struct Case { const char* backup; const char* archive; };
    // Only the last ".bak" inside the file-name part becomes ".zip", even mid-name. A name without
    // ".bak" gets ".zip" appended, e.g. "Backup_Loja.BAK" becomes "Backup_Loja.BAK.zip".
    const Case cases[] = {
        {"/srv/copias/Backup_Loja_20240131_235959.bak", "/srv/copias/Backup_Loja_20240131_235959.zip"},
        // A folder named like a backup keeps its name.
        {"/srv/x.bak/Copias/Backup_Loja_20240131_235959.bak", "/srv/x.bak/Copias/Backup_Loja_20240131_235959.zip"},
        {"/srv/copias/Backup_a.bak_20240131_235959.bak", "/srv/copias/Backup_a.bak_20240131_235959.zip"},
        {"/srv/copias/Backup_a.bak_x", "/srv/copias/Backup_a.zip_x"},
        // Case-sensitive, and never the backup's own name.
        {"/srv/copias/Backup_Loja.BAK", "/srv/copias/Backup_Loja.BAK.zip"},
        {"/srv/x.bak/Backup_Loja", "/srv/x.bak/Backup_Loja.zip"},
        {"Backup_Loja.bak", "Backup_Loja.zip"},
    };
    for (const Case& c : cases) EXPECT_EQ(archive_path_for(c.backup), c.archive) << c.backup;
}
