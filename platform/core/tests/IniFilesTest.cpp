#include "platform/core/IniFiles.h"
#include "platform/core/CodePages.h"
#include "platform/core/detail/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include "TestDir.h"

#include <filesystem>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string temp_ini(const std::string& name, const std::string& bytes) {
    std::string path = test_dir() + name;
    core::detail::save_file(path, bytes);
    return path;
}
}  // namespace

TEST(IniFile, ProfileStringRules) {
    std::string path = temp_ini("rules.ini",
                                "; settings\r\n"
                                "orphan=1\r\n"
                                "[Kestrovan]\r\n"
                                "  Servidor =  db1  \r\n"
                                "Banco=\"Vendas 2\"\r\n"
                                "Caminho='/var/backups'\r\n"
                                "Odd=\"half\r\n"
                                "Semi=a;b\r\n"
                                ";Servidor=commented\r\n"
                                "servidor=second\r\n"
                                "Empty=\r\n"
                                "CompactarArquivo=1\r\n"
                                "[kestrovan]\r\n"
                                "Banco=later section\r\n"
                                "Extra=only here\r\n");
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Kestrovan", "Servidor", "db1"},          // trimmed, first match wins
        {"KESTROVAN", "SERVIDOR", "db1"},          // case ignored
        {"Kestrovan", "Banco", "Vendas 2"},        // quotes dropped
        {"Kestrovan", "Caminho", "/var/backups"},
        {"Kestrovan", "Odd", "\"half"},            // unmatched quote kept
        {"Kestrovan", "Semi", "a;b"},              // no inline comments
        {"Kestrovan", "Empty", ""},
        {"Kestrovan", "Extra", "dflt"},            // only the first section of a name is read
        {"Kestrovan", "orphan", "dflt"},
        {"Missing", "Servidor", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.want) << c.key;
    EXPECT_EQ(ini.ReadInteger("Kestrovan", "CompactarArquivo", 0), 1);
    EXPECT_TRUE(ini.ReadBool("Kestrovan", "CompactarArquivo", false));
    EXPECT_EQ(ini.ReadInteger("Kestrovan", "Servidor", 7), 7);
    EXPECT_TRUE(ini.SectionExists("KESTROVAN"));
    EXPECT_TRUE(ini.ValueExists("Kestrovan", "empty"));
    EXPECT_FALSE(ini.ValueExists("Kestrovan", "nothing"));
    TStringList keys;
    ini.ReadSection("Kestrovan", keys);
    EXPECT_EQ(keys.CommaText(), "Servidor,Banco,Caminho,Odd,Semi,servidor,Empty,CompactarArquivo");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 1);
    DeleteFile(path);
}

TEST(IniFile, MissingFileGivesDefaults) {
    TIniFile ini(test_dir() + "does-not-exist.ini");
    EXPECT_EQ(ini.ReadString("A", "B", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("A", "B", 3), 3);
    EXPECT_FALSE(ini.SectionExists("A"));
}

TEST(IniFile, Windows1252AndUtf8) {
    std::string path = temp_ini("latin.ini", "[S]\r\nCidade=S\xE3o Paulo\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "Cidade", ""), "São Paulo");
    ini.WriteString("S", "Rua", "Ipiranga");
    // still Windows-1252 bytes with CR LF
    EXPECT_EQ(core::detail::read_file(path), "[S]\r\nCidade=S\xE3o Paulo\r\nRua=Ipiranga\r\n");
    // a text Windows-1252 cannot hold turns the file into UTF-8, nothing lost
    ini.WriteString("S", "Nome", "日本");
    EXPECT_EQ(ini.ReadString("S", "Cidade", ""), "São Paulo");
    EXPECT_EQ(ini.ReadString("S", "Nome", ""), "日本");
    std::string utf8 = temp_ini("utf8.ini", "\xEF\xBB\xBF[S]\nCidade=São Paulo\n");
    TIniFile u(utf8);
    EXPECT_EQ(u.ReadString("s", "cidade", ""), "São Paulo");
    DeleteFile(path);
    DeleteFile(utf8);
}

namespace {
// python3's own codecs: UTF-8 text as the bytes of a UTF-16 file of one byte
// order (its byte-order mark first), and such a file's text back.
std::string python_codec(const std::string& expression, const std::string& argument) {
    int status = 0;
    const std::string out = test_support::capture(std::string(test_support::kPython3) + " -c " +
                                                      test_support::shell_quote("import sys; sys.stdout.buffer.write(" +
                                                                                expression + ")") +
                                                      " " + test_support::shell_quote(argument),
                                                  &status);
    EXPECT_EQ(status, 0);
    return out;
}
std::string utf16_file(const std::string& utf8, bool big_endian) {
    return python_codec(big_endian ? "b'\\xfe\\xff' + sys.argv[1].encode('utf-16-be')"
                                   : "b'\\xff\\xfe' + sys.argv[1].encode('utf-16-le')",
                        utf8);
}
std::string utf16_text(const std::string& path) {
    return python_codec("open(sys.argv[1], 'rb').read().decode('utf-16').encode()", path);
}
}  // namespace

// A file saved as UTF-16 with its byte-order mark (a Windows editor's
// "Unicode", either byte order) reads like any other, is written back in its
// own encoding, and reads alike from memory.
TEST(IniFile, Utf16WithItsByteOrderMark) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        const std::string bytes = utf16_file("[Kestrovan]\r\nBanco=Lojão 日本\r\n", big_endian);
        const std::string path = temp_ini("utf16.ini", bytes);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Kestrovan", "Banco", ""), "Lojão 日本");
        ini.WriteString("Kestrovan", "Caminho", "D:\\Cópias");
        const std::string written = core::detail::read_file(path);
        EXPECT_EQ(written.substr(0, 2), bytes.substr(0, 2)) << "the byte order changed";
        EXPECT_EQ(utf16_text(path), "[Kestrovan]\r\nBanco=Lojão 日本\r\nCaminho=D:\\Cópias\r\n");
        const TMemIniFile mem(bytes);
        EXPECT_EQ(mem.ReadString("kestrovan", "BANCO", "x"), "Lojão 日本");
        EXPECT_EQ(mem.ReadString("Kestrovan", "Caminho", "x"), "x");
        DeleteFile(path);
    }
    // An in-memory text follows the file rules otherwise too.
    const TMemIniFile latin("[S]\r\nCidade=S\xE3o Paulo\r\n");
    EXPECT_EQ(latin.ReadString("S", "Cidade", ""), "São Paulo");
}

// A file written back reads as it was written: Windows-1252 text behind
// UTF-8's byte-order mark whose first bytes are "ÿþ" lost the mark and was
// then read as UTF-16, every value with it.
TEST(IniFile, AWriteKeepsHowTheFileReads) {
    const std::string latin = "[S]\r\nCidade=S\xE3o Paulo\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Windows-1252 behind a mark, beginning with a UTF-16 mark's bytes", "\xEF\xBB\xBF\xFF\xFE=1\r\n" + latin},
        {"Windows-1252 behind a mark", "\xEF\xBB\xBF" + latin},
        {"UTF-8 behind a mark, beginning with another", "\xEF\xBB\xBF\xEF\xBB\xBFx=1\r\n[S]\r\nCidade=S\xC3\xA3o Paulo\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_ini("marked.ini", c.bytes);
        TIniFile ini(path);
        ini.WriteString("Fuzz", "Key", "value 1");
        EXPECT_EQ(ini.ReadString("Fuzz", "Key", ""), "value 1");
        EXPECT_EQ(ini.ReadString("S", "Cidade", ""), "São Paulo");
        const std::string written = core::detail::read_file(path);
        EXPECT_EQ(written.substr(0, c.bytes.size()), c.bytes) << "what was there changed";
        DeleteFile(path);
    }
}

namespace {
// Every section of an INI file and its "key=value" lines, as they read.
std::vector<std::pair<std::string, std::string>> every_value(const TIniFile& ini) {
    std::vector<std::pair<std::string, std::string>> out;
    TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList values;
        ini.ReadSectionValues(sections[s], values);
        std::string lines;
        for (int v = 0; v < values.Count(); ++v) lines += values[v] + "\n";
        out.emplace_back(sections[s], lines);
    }
    return out;
}
}  // namespace

// A write changes the value it writes and no other: Windows-1252 text whose
// one value that was no UTF-8 is replaced would read as UTF-8 ("CAFÉ LOJA",
// its blank a no-break space, as "CAFɠLOJA"), so such a file is written as
// UTF-8; a section or key named with blanks around it is the one of that
// name (it was written again at every write, as a new section).
TEST(IniFile, AWriteKeepsHowEveryOtherValueReads) {
    const std::string latin = "[Loja]\r\nNome=CAF\xC9\xA0LOJA\r\nCidade=S\xE3o Paulo\r\n[Outra]\r\nRua=Ipiranga\r\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* section;
        const char* key;
        const char* value;
        bool utf8;  // the file written is UTF-8 (else it stays Windows-1252)
    } cases[] = {
        {"the one value that was no UTF-8 replaced", latin, "Loja", "Cidade", "Curitiba", true},
        {"that value replaced by one Windows-1252 holds", latin, "Loja", "Cidade", "Jundiaí", false},
        {"a new section", latin, "Nova", "Chave", "valor", false},
        {"a section and key named with blanks around them", latin, " Loja ", " Cidade ", "Curitiba", true},
        {"a section named with blanks, in UTF-8", "[Kestrovan]\nBanco=Lojão\n", "  Kestrovan", "Servidor ", "db1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp_ini("others.ini", c.bytes);
        TIniFile ini(path);
        auto expected = every_value(ini);
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "missing"), c.value);
        EXPECT_TRUE(ini.ValueExists(c.section, c.key));
        // The others as they were; the key written where it was, or last in
        // its section, or in a section of its own last.
        const std::string line = Trim(c.key) + "=" + c.value + "\n";
        bool placed = false;
        for (auto& [section, values] : expected) {
            if (!SameText(section, Trim(c.section))) continue;
            const std::string old = Trim(c.key) + "=";
            const std::size_t at = values.find(old);
            if (at != std::string::npos)
                values.replace(at, values.find('\n', at) + 1 - at, line);
            else
                values += line;
            placed = true;
        }
        if (!placed) expected.emplace_back(Trim(c.section), line);
        EXPECT_EQ(every_value(ini), expected);
        EXPECT_EQ(core::is_valid_utf8(core::detail::read_file(path)), c.utf8);
        DeleteFile(path);
    }
    // A value that is no UTF-8 would turn a UTF-8 file into Windows-1252, and
    // every value with it: it is refused and the file stays as it was.
    const std::string path = temp_ini("others.ini", "[Kestrovan]\nBanco=Lojão\n");
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString("Kestrovan", "Caminho", "C:\\C\xF3pias"), EIniFileException);
    EXPECT_EQ(core::detail::read_file(path), "[Kestrovan]\nBanco=Lojão\n");
    DeleteFile(path);
}

TEST(IniFile, WritesInPlace) {
    std::string path = test_dir() + "write.ini";
    DeleteFile(path);
    TIniFile ini(path);
    ini.WriteString("Kestrovan", "Servidor", "db1");
    ini.WriteInteger("Kestrovan", "CompactarArquivo", 1);
    ini.WriteBool("Other", "On", true);
    EXPECT_EQ(core::detail::read_file(path), "[Kestrovan]\nServidor=db1\nCompactarArquivo=1\n\n[Other]\nOn=1\n");
    ini.WriteString("KESTROVAN", "servidor", "db2");  // replaces the first match
    EXPECT_EQ(ini.ReadString("Kestrovan", "Servidor", ""), "db2");
    ini.DeleteKey("Kestrovan", "Servidor");
    EXPECT_FALSE(ini.ValueExists("Kestrovan", "Servidor"));
    ini.EraseSection("Other");
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_EQ(ini.ReadInteger("Kestrovan", "CompactarArquivo", 0), 1);
    EXPECT_THROW(ini.WriteString("S", "K", "two\nlines"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "K=V", "x"), EIniFileException);
    DeleteFile(path);
}

// A write that cannot complete (here: the file-size limit of the process, which
// holds for root too) raises and leaves the old file as it was.
TEST(IniFile, FailedWriteLeavesTheFileWhole) {
    std::string path = temp_ini("full.ini", "[S]\nK=1\n");
    bool raised = false;
    {
        FileSizeLimit limit(12);
        TIniFile ini(path);
        try {
            ini.WriteString("S", "Longer", "a value that does not fit");
        } catch (const EIniFileException& e) {
            raised = true;
            EXPECT_EQ(e.Message(), "Unable to write to " + path);
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(core::detail::read_file(path), "[S]\nK=1\n");
    // no temporary file left beside it
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(test_dir()))
        if (e.path().filename().string().find("full.ini") != std::string::npos) ++entries;
    EXPECT_EQ(entries, 1);
    DeleteFile(path);
}
