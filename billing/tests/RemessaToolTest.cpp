// billing-tool remessa and layout from the outside: random batches checked by
// the python3 oracle, bad batches that must leave no file (and an existing
// one as it was), and the layout listing.

#include "billing/tests/RunTool.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using billing_test::oracle;
using billing_test::Outcome;
using billing_test::run;
using billing_test::tool;

// Local shorthands that forward to the test_support file helpers, so each check below reads a
// whole file into a string, or writes a batch or a placeholder OUT, in one call.
std::string read(const std::string& path) { return test_support::read_file(path); }
void write(const std::string& path, const std::string& data) { test_support::write_file(path, data); }

// Lists the names in dir, leaving out "." and "..", in readdir order, which is unsorted. Checks
// that expect one name compare the list as it comes; checks that expect several sort it first. A
// directory that cannot be opened yields an empty list.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// A title of bank 237 in JSON, with `extra` fields added.
std::string title(const std::string& bank, const std::string& extra = "") {
    // Builds one title as JSON text. `extra` is pasted between DataProcessamento and Cedente, so
    // it must end with a comma. `bank` lands in Cedente.ContaBancaria.Banco.Codigo. Other tests
    // edit the text with find and regex_replace on "10.00", "2025-01-10" and "2025-01-02", so each
    // of those must appear once here.
    return R"({"NossoNumero":"12345","SeuNumero":"A1","Carteira":"9","ValorDocumento":"10.00",)"
           R"("DataVencimento":"2025-01-10","DataDocumento":"2025-01-02","DataProcessamento":"2025-01-03",)" +
           extra +
           R"("Cedente":{"NumeroCPFCGC":"12345678000199","Nome":"Empresa","CodigoCedente":"7","ContaBancaria":{"Banco":{"Codigo":")" +
           bank + R"("},"CodigoAgencia":"1","NumeroConta":"2"}},"Sacado":{"Nome":"Fulano","NumeroCPFCGC":"12345678901"}})";
}

// Concatenates text `times` times; zero or a negative count gives an empty string. The
// deep-nesting cases use it to open 100000 objects.
std::string repeat(const std::string& text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return s;
}

// Wraps `fields` and then the list of titles in one object. `fields` is followed directly by
// "Titulos", so it must end with a comma. Titles are joined with commas, none before the first,
// and an empty vector gives "Titulos":[]. Example: batch({a, b}) gives
// {"NumeroArquivo":3,"DataArquivo":"2025-01-03","Titulos":[a,b]}.
std::string batch(const std::vector<std::string>& titles,
                  const std::string& fields = R"("NumeroArquivo":3,"DataArquivo":"2025-01-03",)") {
    std::string s = "{" + fields + R"("Titulos":[)";
    for (std::size_t i = 0; i < titles.size(); ++i) s += (i ? "," : "") + titles[i];
    return s + "]}";
}

// Each test gets a fresh scratch directory. scratch is declared before dir, and members initialise
// in declaration order, so dir can read scratch.path(); swapping the two would read an unbuilt
// object.
class RemessaTool : public ::testing::Test {
protected:

    // Writes doc to batch.json and runs the tool on it, always into dir/out.rem. `bank` is pasted
    // unquoted into the command, so callers can append options such as "--layout 240". The two
    // paths are single-quoted.
    Outcome remessa(const std::string& bank, const std::string& doc) {
        write(dir + "/batch.json", doc);
        return run(tool() + " remessa --bank " + bank + " '" + dir + "/batch.json' '" + dir + "/out.rem'");
    }

    test_support::ScratchDir scratch{"remessa-tool"};
    std::string dir = scratch.path();
};

TEST_F(RemessaTool, RandomBatchesOfEveryBankAgreeWithTheOracle) {
    // The python oracle is given the tool's path and the count 300. The test passes only if the
    // oracle exits 0 and its summary reports ", 0 failures".
    Outcome r = run(test_support::oracle_command("remessa_check.py") + " " + tool() + " 300");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(", 0 failures"), std::string::npos) << r.output;
}

TEST_F(RemessaTool, WritesCrLfLinesOf400) {
    Outcome r = remessa("237", batch({title("237"), title("237")}));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string data = read(dir + "/out.rem");
    // Two titles make four records: header, two details and trailer. Each is 400 characters plus
    // CR LF, so 4 × 402 = 1608 bytes.
    ASSERT_EQ(data.size(), 4u * 402u);
    // The CR LF must sit at offset 400 of each 402-byte record, which also proves that no record
    // is longer or shorter.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(data.substr(i * 402 + 400, 2), "\r\n");
    // The directory holds only the batch and the remittance, so a temporary left next to OUT would
    // fail here.
    EXPECT_EQ(entries(dir).size(), 2u);  // the batch and the remittance, no temporary left
}

// CNAB 240 files, checked as a bank's intake would read them: awk for the
// line width, a byte scan for printable ASCII, the records' kinds.
TEST_F(RemessaTool, WritesCnab240LinesOfPrintableAscii) {
    // A Sacado with accents and an address. Its trailing comma is dropped when it is spliced in
    // below.
    const std::string accented = R"("Sacado":{"Nome":"João Ávila Conceição","NumeroCPFCGC":"1",)"
                                 R"("Endereco":{"Rua":"Praça São Tomé","Cidade":"Maceió","CEP":"5702"}},)";
    for (const std::string bank : {"001", "104", "999"}) {
        SCOPED_TRACE(bank);
        std::string t = title(bank);
        // Sacado is the last member of title(). Replacing from "Sacado" to the end removes it
        // together with the title's closing brace, and the accented Sacado, without its comma,
        // plus "}" closes the object again.
        t.replace(t.find(R"("Sacado")"), std::string::npos, accented.substr(0, accented.size() - 1) + "}");
        // The batch names laCNAB400, yet the checks below demand 240-character lines, so --layout
        // on the command line must win over the batch's LayoutArquivo. The accented title comes
        // first.
        Outcome r = remessa(bank + " --layout 240", batch({t, title(bank)}, R"("NumeroArquivo":3,"DataArquivo":"2025-01-03","LayoutArquivo":"laCNAB400",)"));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string out = dir + "/out.rem";
        // CRs are stripped and awk exits 1 on any line whose length is not 240, so status 0 means
        // every line is exactly 240 wide.
        EXPECT_EQ(run("tr -d '\\r' < '" + out + "' | awk 'length($0)!=240{exit 1}'").status, 0);
        // With LC_ALL=C, the bracket matches any byte outside space to tilde. grep -q exits 0 on a
        // match, so a nonzero status means every byte is printable ASCII.
        EXPECT_NE(run("tr -d '\\r\\n' < '" + out + "' | LC_ALL=C grep -q '[^ -~]'").status, 0);
        const std::string data = read(out);
        // Two titles give eight records of 242 bytes: file header, lot header, a P and a Q segment
        // per title, lot trailer and file trailer.
        ASSERT_EQ(data.size(), 8u * 242u);
        std::string kinds;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(data.substr(i * 242 + 240, 2), "\r\n");
            // Two characters per record, at offsets 7 and 13 (positions 8 and 14), for 16
            // characters in all.
            kinds += data.substr(i * 242 + 7, 1) + data.substr(i * 242 + 13, 1);
        }
        // The first four characters cover the file header and the lot header.
        EXPECT_EQ(kinds.substr(0, 4), "0 10");  // record kind at 8, segment at 14
        // The remaining characters must be two P/Q detail pairs, then the lot trailer's kind 5 and
        // the file trailer's kind 9.
        EXPECT_EQ(kinds.substr(4), "3P3Q3P3Q5 9 ");
        // Record 3 is the first Q segment, which belongs to the accented title. The name must come
        // out upper-cased, without accents, and padded with blanks to 40 (positions 34 to 73).
        EXPECT_EQ(data.substr(242 * 3 + 33, 40), "JOAO AVILA CONCEICAO                    ");
        // CEP "5702" must be filled with trailing zeros to 8 digits at positions 129 to 136.
        EXPECT_EQ(data.substr(242 * 3 + 128, 8), "57020000");
    }
}

TEST_F(RemessaTool, BadBatchesLeaveNoFile) {
    struct Case {
        const char* what;
        std::string bank;
        std::string doc;
        const char* message;
    };
    // Each case gives the --bank argument (which may carry --layout 240), the whole batch text and
    // a substring that must appear in the output. Messages that begin with "billing-tool: " also
    // pin that prefix and the title's position. In "deep batch field", substr(1) drops batch()'s
    // opening brace, so the 100000-level X becomes the first member of the same object.
    const Case cases[] = {
        {"foreign title", "237", batch({title("237"), title("001")}), "Titulo não pertence ao banco 237 - BRADESCO"},
        {"negative amount", "001", batch({title("001", R"("ValorAbatimento":"-1.50",)")}),
         "O valor -1.5 de ValorAbatimento do título de nosso número 12345 é negativo"},
        {"unknown occurrence 275", "275", batch({title("275", R"("TipoOcorrencia":"toRemessaDispensarJuros",)")}),
         "Ocorrência de remessa inválida ou não disponível para o banco 275 - Banco Real S.A."},
        {"unknown occurrence 356", "356", batch({title("356", R"("TipoOcorrencia":"toRemessaDispensarJuros",)")}),
         "Ocorrência de remessa inválida ou não disponível para o banco 356 - BANCO REAL           "},
        {"unknown occurrence 341", "341", batch({title("341", R"("TipoOcorrencia":"toRemessaDebitarEmConta",)")}),
         "Ocorrência inválida em remessa - Nosso número: 12345 / Seu número: A1"},
        {"unknown occurrence 479", "479", batch({title("479", R"("TipoOcorrencia":"toRemessaDebitarEmConta",)")}),
         "Ocorrência não disponível para Bank Boston"},
        {"detail layout unknown", "353", batch({title("353")}),
         "O layout CNAB400 do registro de detalhe não está disponível para o banco 353 - Banco Santander"},
        {"no titles", "001", batch({}), "Não há títulos para gerar remessa: a lista \"Titulos\" do lote está vazia"},
        // A refusal names the title by its position and nosso número, and the field.
        {"foreign second title", "237", batch({title("237"), title("001")}),
         "billing-tool: Título 2 (Nosso Número: 12345): Titulo não pertence ao banco 237 - BRADESCO"},
        {"bad amount", "237", batch({title("237"), title("237", R"("ValorMoraJuros":"1,5",)")}),
         "billing-tool: Título 2 (Nosso Número: 12345): Valor monetário inválido em \"ValorMoraJuros\": \"1,5\""},
        {"digit that is none", "237",
         batch({std::regex_replace(title("237"), std::regex("12345"), "12AB5")}),
         "billing-tool: Título 1 (Nosso Número: 12AB5): 'B' is not a valid integer value"},
        {"unknown kind", "237", batch({title("237", R"("AceiteDocumento":"S",)")}),
         "Título 1 (Nosso Número: 12345): Valor desconhecido em \"AceiteDocumento\": S (aceitos: adSim, adNao)"},
        {"layout 240 at 275", "275", batch({title("275")}, R"("DataArquivo":"2025-01-03","LayoutArquivo":"laCNAB240",)"),
         "CNAB400 é o único layout de cobrança disponível para o banco 275 - Banco Real S.A."},
        {"120-day protest in layout 240 at 001", "001",
         batch({title("001"), title("001", R"("DataProtesto":"2025-05-10",)")}, R"("DataArquivo":"2025-01-03","LayoutArquivo":"laCNAB240",)"),
         "O prazo de protesto de 120 dias do título de nosso número 12345 não cabe em 2 dígitos"},
        {"--layout 240 without titles", "104 --layout 240", batch({}), "Não há títulos para gerar remessa"},
        {"--layout 240 at 237", "237 --layout 240", batch({title("237")}),
         "A geração de arquivo de remessa para o BRADESCO não está está disponível para o layout laCNAB240"},
        {"--layout 240 with a foreign title", "104 --layout 240", batch({title("104"), title("001")}),
         "O título (Nosso Número: 12345) não pertence ao banco 104 (Caixa Econ. Federal)"},
        {"layout 240 at 033", "033", batch({title("033")}, R"("DataArquivo":"2025-01-03","LayoutArquivo":"laCNAB240",)"),
         "Nenhuma remessa gerada: o banco 033 - SANTANDER não gera remessa no layout laCNAB240"},
        {"bank without remittances", "399", batch({title("399")}),
         "Geração de arquivo remessa não está disponível para o banco 399 - HSBC"},
        {"malformed JSON", "001", "{\"Titulos\":[" + title("001"), "JSON inválido"},
        {"repeated key in a title", "001", batch({title("001", R"("NossoNumero":"9",)")}), "Chave repetida no JSON: \"NossoNumero\""},
        {"repeated batch field", "001", batch({title("001")}, R"("NumeroArquivo":1,"NumeroArquivo":2,)"),
         "Chave repetida no JSON: \"NumeroArquivo\""},
        {"bank code of four digits", "1237", batch({title("237")}), "Código de banco inválido: \"1237\""},
        // A title's own bank code is read as --bank is: never cut to its last three characters.
        {"title's bank code of four digits", "237", batch({title("237"), title("9237")}),
         "Título 2 (Nosso Número: 12345): Código de banco inválido em Banco.Codigo: \"9237\" (esperados até 3 dígitos)"},
        {"title's bank code with letters", "237", batch({title("Banco237")}),
         "Código de banco inválido em Banco.Codigo: \"Banco237\""},
        {"unknown field", "001", batch({title("001", R"("Nosso":"1",)")}), "Campo desconhecido em Titulo: \"Nosso\""},
        // Values nested far deeper than a batch's six levels: a clear refusal, no crash.
        {"deep batch field", "237",
         R"({"X":)" + repeat(R"({"a":)", 100000) + "1" + std::string(100000, '}') + "," + batch({title("237")}).substr(1),
         "Lote de títulos inválido: mais de 64 níveis de objetos e listas"},
        {"deep title", "237", batch({title("237", R"("Instrucoes":)" + std::string(100000, '[') +
                                                      std::string(100000, ']') + ",")}),
         "Lote de títulos inválido: mais de 64 níveis de objetos e listas"},
        {"deep list of titles", "237", R"({"Titulos":)" + std::string(70, '[') + std::string(70, ']') + "}",
         "Lote de títulos inválido: mais de 64 níveis de objetos e listas"},
        // Dates a ddmmaa field cannot hold, and money past the cent, name the title and the field.
        {"due date past 2069", "237", batch({title("237"), std::regex_replace(title("237"), std::regex("2025-01-10"), "2206-12-20")}),
         "billing-tool: Título 2 (Nosso Número: 12345): A data 2206-12-20 de DataVencimento não cabe no campo ddmmaa "
         "(posições 121 a 126), que vai de 1970 a 2069"},
        {"due date 9999-12-31", "341", batch({std::regex_replace(title("341"), std::regex("2025-01-10"), "9999-12-31")}),
         "A data 9999-12-31 de DataVencimento não cabe no campo ddmmaa"},
        {"issue date before 1970", "001", batch({std::regex_replace(title("001"), std::regex("2025-01-02"), "1969-12-31")}),
         "A data 1969-12-31 de DataDocumento não cabe no campo ddmmaa"},
        {"file date past 2069", "237", batch({title("237")}, R"("NumeroArquivo":3,"DataArquivo":"2070-01-01",)"),
         "A data 2070-01-01 de DataArquivo não cabe no campo ddmmaa"},
        {"amount past the cent", "237", batch({title("237", R"("ValorMoraJuros":"150.745",)")}),
         "billing-tool: Título 1 (Nosso Número: 12345): Valor monetário inválido em \"ValorMoraJuros\": \"150.745\" "
         "(dígitos além do centavo: o valor não é arredondado)"},
        {"amount past the cent as a number", "237", batch({title("237", R"("ValorAbatimento":0.001,)")}),
         "Valor monetário inválido em \"ValorAbatimento\": 0.001 (dígitos além do centavo"},
    };
    // Each case is run twice, first with no OUT and then over an existing OUT, so both the
    // "nothing made" rule and the "nothing replaced" rule are checked for every refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No file before: none after.
        Outcome r = remessa(c.bank, c.doc);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // After the first run, only batch.json may exist: no OUT and no temporary.
        EXPECT_EQ(entries(dir), std::vector<std::string>{"batch.json"});

        // An existing file stays as it was.
        write(dir + "/out.rem", "previous remittance\r\n");
        r = remessa(c.bank, c.doc);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(read(dir + "/out.rem"), "previous remittance\r\n");
        // Exactly batch.json and out.rem, so no temporary is left beside the kept file.
        EXPECT_EQ(entries(dir).size(), 2u);
        // OUT is removed so the next case starts again with no file.
        std::remove((dir + "/out.rem").c_str());
    }
}

TEST_F(RemessaTool, ReplacesAnExistingFileWhenWritten) {
    write(dir + "/out.rem", "previous remittance\r\n");
    Outcome r = remessa("001", batch({title("001")}));
    ASSERT_EQ(r.status, 0) << r.output;
    // One title gives header, detail and trailer: 3 × 402 = 1206 bytes, which proves the
    // placeholder was replaced and not appended to.
    EXPECT_EQ(read(dir + "/out.rem").size(), 3u * 402u);
}

// OUT gets the usual permissions and keeps its kind: a link is followed and
// the file it names replaced, a device is written directly, and a file the
// user may not write is refused as a shell's redirect refuses it.
TEST_F(RemessaTool, OutKeepsItsKindAndTheUsualPermissions) {
    write(dir + "/batch.json", batch({title("237")}));
    // The command ends with a space, so each step below only appends its own OUT path.
    const std::string command = tool() + " remessa --bank 237 '" + dir + "/batch.json' ";
    const std::string out = dir + "/out.rem";
    // output_modes runs the command against out. The checks pin the two modes it reports: 0644 for
    // `made` and 0664 for `replaced`.
    const test_support::OutputModes modes = test_support::output_modes(command + "'" + out + "'", out);
    EXPECT_EQ(modes.made, 0644);
    EXPECT_EQ(modes.replaced, 0664);
    // A normal run's bytes serve as the reference for the runs through the link.
    const std::string expected = read(out);
    ASSERT_EQ(expected.size(), 3u * 402u);

    // The link target is relative, so it resolves to out.rem inside dir.
    ASSERT_EQ(::symlink("out.rem", (dir + "/link.rem").c_str()), 0);
    // OUT is overwritten with "old", so finding the reference bytes afterwards proves the run
    // wrote through the link.
    write(out, "old");
    Outcome r = run(command + "'" + dir + "/link.rem'");
    EXPECT_EQ(r.status, 0) << r.output;
    struct stat st {};
    // lstat does not follow the link, so S_ISLNK shows the link itself was kept and not replaced
    // by a regular file.
    ASSERT_EQ(::lstat((dir + "/link.rem").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(out), expected);

    r = run(command + "/dev/null");
    EXPECT_EQ(r.status, 0) << r.output;
    // /dev/null must still be a character device after the run, so the run wrote to it and did not
    // swap a regular file into its place.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // As an ordinary user (root may write anything).
    const std::string locked = dir + "/locked.rem";
    write(locked, "old");
    ::chmod(locked.c_str(), 0444);
    ::chmod(dir.c_str(), 0777);
    // Root ignores mode bits, so under root the run is dropped to uid and gid 65534 with no
    // supplementary groups.
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    r = run(as_user + command + "'" + locked + "'");
    // Status 1 with the system's "Permission denied", and the locked file keeps "old".
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
    EXPECT_EQ(read(locked), "old");
    std::vector<std::string> names = entries(dir);
    std::sort(names.begin(), names.end());
    // No temporary from any of the runs above remains; only the files this test made are left.
    EXPECT_EQ(names, (std::vector<std::string>{"batch.json", "link.rem", "locked.rem", "out.rem"}));
}

// A run ended by SIGTERM while it writes leaves the old OUT and no
// temporary file (the batch comes through a FIFO, so the run waits mid-way).
TEST_F(RemessaTool, ASignalLeavesNoTemporaryFile) {
    const std::string fifo = dir + "/batch.fifo", out = dir + "/out.rem";
    // The batch comes through a FIFO that the child reads, so the test controls when input
    // arrives.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write(out, "previous remittance\r\n");
    // The tool path is computed before fork, so the child only needs execl.
    const std::string program = tool();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), "remessa", "--bank", "237", fifo.c_str(), out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Opening the write end blocks until the child opens the FIFO for reading.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // An unfinished batch: one title and a comma. The reader then waits for more input after
    // starting its output.
    const std::string part = R"({"NumeroArquivo":3,"Titulos":[)" + title("237") + ",";
    ASSERT_EQ(::write(fd, part.data(), part.size()), ssize_t(part.size()));
    bool writing = false;
    // The test polls for up to 500 × 10 ms = 5 s for a third entry beside batch.fifo and out.rem,
    // which would be the run's temporary.
    for (int i = 0; i < 500 && !writing; ++i) {
        writing = entries(dir).size() > 2;
        if (!writing) ::usleep(10000);
    }
    EXPECT_TRUE(writing);
    ::usleep(100000);  // past the moment the file is made and registered; the run then waits for input
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    // The child must end by SIGTERM itself, not with an exit status, and still leave the old OUT
    // and no temporary.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(read(out), "previous remittance\r\n");
    std::vector<std::string> names = entries(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"batch.fifo", "out.rem"}));
}

// Whatever a command prints must reach standard output, or the run fails
// (said in the tool's language).
TEST(BillingTool, AFullStandardOutputFailsTheRun) {
    // Writes to /dev/full fail with ENOSPC. The bank command's output must therefore fail the run
    // with status 1 and exactly this message.
    const Outcome r = run("{ " + tool() + " bank 237 >/dev/full; }");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "billing-tool: não foi possível escrever na saída padrão: No space left on device\n");
}

// A remittance that the disk cannot take is said of OUT, never of the title
// being written: past the file-size limit (a full disk is reported alike),
// within the titles and at the last bytes.
TEST_F(RemessaTool, AFullDiskIsSaidOfTheFile) {
    // 400 titles give 402 records of 402 bytes, 161604 bytes in all, well past either limit below.
    std::vector<std::string> titles(400, title("237"));
    write(dir + "/batch.json", batch(titles));
    for (const char* limit : {"16", "1"}) {
        SCOPED_TRACE(limit);
        // Going past ulimit -f raises SIGXFSZ, whose default action ends the process. The expected
        // status 1 and message require the tool to report the failure as a full disk instead.
        const Outcome r = run("ulimit -f " + std::string(limit) + "; " + tool() + " remessa --bank 237 '" + dir +
                              "/batch.json' '" + dir + "/out.rem'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "billing-tool: " + dir + "/out.rem: Disco cheio\n");
        // Neither a partial OUT nor a temporary may remain.
        EXPECT_EQ(entries(dir), std::vector<std::string>{"batch.json"});
    }
}

// "-" is no file name for a remittance, which is written whole or not at
// all: it is refused as a wrong invocation and no file "-" is made.
TEST_F(RemessaTool, StandardOutputIsRefusedAsTheRemittance) {
    write(dir + "/batch.json", batch({title("237")}));
    // The run works from dir, so the batch is named relatively and "-" stands where OUT goes.
    const Outcome r = run("cd '" + dir + "' && " + tool() + " remessa --bank 237 batch.json -");
    // Status 2 marks a wrong invocation, as opposed to the 1 of a refused batch.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "billing-tool: -: a remessa vai para um arquivo, não para a saída padrão\n");
    // No file named "-" is created in the working directory.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"batch.json"});
}

// The same fields placed before and after "Titulos" must give byte-identical remittances.
TEST_F(RemessaTool, BatchFieldsAfterTheTitlesGiveTheSameFile) {
    const std::string fields = R"("NumeroArquivo":42,"DataArquivo":"2024-02-29",)";
    ASSERT_EQ(remessa("237", batch({title("237"), title("237")}, fields)).status, 0);
    const std::string first = read(dir + "/out.rem");
    const std::string late = R"({"Titulos":[)" + title("237") + "," + title("237") +
                             R"(],"NumeroArquivo":42,"DataArquivo":"2024-02-29"})";
    Outcome r = remessa("237", late);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read(dir + "/out.rem"), first);
    // The header's ddmmaa of 2024-02-29, at offset 94 (positions 95 to 100).
    EXPECT_EQ(first.substr(94, 6), "290224");      // DataArquivo at 95-100
    // NumeroArquivo 42, zero-filled to seven digits at offset 110 (positions 111 to 117).
    EXPECT_EQ(first.substr(110, 7), "0000042");    // NumeroArquivo at 111-117
}

// A pipe is read once: a batch whose fields follow the titles is refused
// with a message saying so; one whose fields come first is written.
TEST_F(RemessaTool, ABatchFromAPipeIsReadOnce) {
    const std::string fields = R"("NumeroArquivo":42,"DataArquivo":"2024-02-29",)";
    // The run from a regular file is the reference for the piped run.
    ASSERT_EQ(remessa("237", batch({title("237"), title("237")}, fields)).status, 0);
    const std::string from_file = read(dir + "/out.rem");
    write(dir + "/early.json", batch({title("237"), title("237")}, fields));
    write(dir + "/late.json", R"({"Titulos":[)" + title("237") + "," + title("237") +
                                  R"(],"NumeroArquivo":42,"DataArquivo":"2024-02-29"})");
    std::remove((dir + "/out.rem").c_str());
    // /dev/stdin fed by cat is a pipe, which cannot be read a second time.
    Outcome r = run("cat '" + dir + "/early.json' | " + tool() + " remessa --bank 237 /dev/stdin '" + dir + "/out.rem'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read(dir + "/out.rem"), from_file);
    std::remove((dir + "/out.rem").c_str());
    r = run("cat '" + dir + "/late.json' | " + tool() + " remessa --bank 237 /dev/stdin '" + dir + "/out.rem'");
    // With fields after the titles, the pipe cannot be re-read, so the run fails with status 1 and
    // the message that tells how to fix the batch.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "billing-tool: O lote /dev/stdin traz campos depois de \"Titulos\" e não é um arquivo comum, "
                        "que se possa ler de novo: ponha os campos antes de \"Titulos\" ou dê o lote num arquivo\n");
    std::vector<std::string> left = entries(dir);
    std::sort(left.begin(), left.end());
    // The refused piped run leaves no OUT and no temporary.
    EXPECT_EQ(left, (std::vector<std::string>{"batch.json", "early.json", "late.json"}));
}

// A batch file is read the fast way (each title straight from its text) and
// a pipe with the parser's events; both must give the same remittance and
// word every refusal alike, the refusal of the first title (in list order)
// that has one, and of its field that comes first by name. Each case is run
// both ways and the answers compared; a few are pinned as well.
TEST_F(RemessaTool, AFileAndAPipeGiveTheSameAnswer) {
    const std::string ok = title("237");
    // A title with its own fields (no defaults to repeat).
    auto own = [](const std::string& fields) {
        // A minimal title of bank 237. `fields` is pasted before the closing brace, so it must not
        // end with a comma.
        return R"({"NossoNumero":"777","Carteira":"9","ValorDocumento":"1.00","DataVencimento":"2025-01-10",)"
               R"("Cedente":{"ContaBancaria":{"Banco":{"Codigo":"237"},"CodigoAgencia":"1","NumeroConta":"2"}},)" +
               fields + "}";
    };
    struct Case {
        const char* what;
        std::string doc;
        const char* message;  // pinned, when not empty
    };
    // 3 << 20 is 3145728 characters, put in one instruction line so a single title spans more than
    // one read.
    const std::string huge_line(3 << 20, 'x');
    const Case cases[] = {
        {"two bad fields: the first by name", batch({ok, title("237", R"("ValorMoraJuros":"1,5","DataDesconto":"2025-13-01",)")}),
         "billing-tool: Título 2 (Nosso Número: 12345): Data inválida em \"DataDesconto\": 2025-13-01\n"},
        {"unknown key after a bad value", batch({ok, ok, own(R"("Zeta":"1","Carteira ":"x","LocalPagamento":5.5)")}),
         "billing-tool: Título 3 (Nosso Número: 777): Campo desconhecido em Titulo: \"Carteira \"\n"},
        {"repeated key after a bad value", batch({ok, title("237", R"("ValorMoraJuros":"x","SeuNumero":"B",)")}),
         "billing-tool: Chave repetida no JSON: \"SeuNumero\"\n"},
        {"repeated key written with an escape", batch({ok, title("237", R"("Nosso\u004eumero":"1",)")}), ""},
        {"malformed title after a bad value in it", batch({ok, ok, title("237", R"("ValorMoraJuros":"x",,)")}), ""},
        {"malformed title after a bad title", batch({ok, title("237", R"("ValorMoraJuros":"x",)"), "{\"NossoNumero\":}"}),
         "billing-tool: Título 2 (Nosso Número: 12345): Valor monetário inválido em \"ValorMoraJuros\": \"x\" "
         "(esperado um número ou um texto como \"1234.56\")\n"},
        {"escapes and numbers", batch({ok, title("237", R"("SeuNumero":"A\"1\\","ValorMoraJuros":1.25,"ValorDesconto":2,)"
                                                        R"("MargemBoleto":3,"Instrucoes":[1,"linha \u00e9 \t"],)")}), ""},
        {"accented text", batch({own(R"("Sacado":{"Nome":"João Ávila","NumeroCPFCGC":"1"},"Instrucoes":["Não"])")}), ""},
        {"bytes that are no UTF-8", batch({ok, own("\"Sacado\":{\"Nome\":\"Jo\xff\xfe\"}")}), ""},
        {"a title that is no object", batch({ok, "1"}), "billing-tool: Título 2 (Nosso Número: ): Esperado um objeto JSON em Titulo\n"},
        {"a title list that is no list", R"({"Titulos":{}})", ""},
        {"null titles", R"({"Titulos":null})", ""},
        {"a class of another name", batch({title("237", R"("Classe":"TOutroTitulo",)")}), ""},
        {"no such month", batch({ok, title("237", R"("DataDesconto":"2025-13-01",)")}), ""},
        {"no such day", batch({ok, title("237", R"("DataDesconto":"2025-02-29",)")}), ""},
        {"a date of other digits", batch({ok, title("237", R"("DataDesconto":"+025-01-01",)")}), ""},
        {"null text", batch({title("237", R"("LocalPagamento":null,)")}), ""},
        {"null date", batch({title("237", R"("DataDesconto":null,"ExibirInstrucoesAutomaticas":false,)")}), ""},
        {"a nested unknown key", batch({own(R"("Sacado":{"Nome":"x","Endereco":{"Rua":"a","Bloco":"b"}})")}), ""},
        {"a nested repeated key", batch({own(R"("Sacado":{"Nome":"x","Nome":"y"})")}), ""},
        {"text after the batch", batch({ok}) + " x", ""},
        {"a byte-order mark", "\xEF\xBB\xBF" + batch({ok}), ""},
        {"blanks everywhere", " \n{ \"NumeroArquivo\" : 3 ,\r\n\t\"Titulos\" : [ \n" + ok + " ,\n " + ok + " ] } \n", ""},
        {"a title longer than the reading block",
         batch({ok, title("237", "\"Instrucoes\":[\"" + huge_line + "\"],"), ok}), ""},
        {"a batch field that does not convert", batch({ok}, R"("DataArquivo":"2025-02-30",)"), ""},
        {"an empty list", batch({}), ""},
        {"a title of nothing", batch({"{}"}), ""},
        {"a title whose bracket never closes", batch({ok, ok.substr(0, ok.size() - 1), ok, ok}), ""},
        {"ends inside a title", batch({ok, ok}).substr(0, batch({ok, ok}).size() - 20), ""},
    };
    // Each case runs once from batch.json and once piped through /dev/stdin. Status and the whole
    // output must match, and so must the remittance when both succeed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The piped run reads this file through cat.
        write(dir + "/batch.json", c.doc);
        const Outcome from_file = remessa("237", c.doc);
        // Failed runs leave no OUT, so only a successful run's file is read.
        const std::string file_out = from_file.status == 0 ? read(dir + "/out.rem") : "";
        // OUT is removed so the piped run cannot pass by finding the file run's output.
        std::remove((dir + "/out.rem").c_str());
        const Outcome piped =
            run("cat '" + dir + "/batch.json' | " + tool() + " remessa --bank 237 /dev/stdin '" + dir + "/out.rem'");
        EXPECT_EQ(from_file.status, piped.status);
        EXPECT_EQ(from_file.output, piped.output);
        if (piped.status == 0) {
            EXPECT_EQ(file_out, read(dir + "/out.rem"));
        }
        std::remove((dir + "/out.rem").c_str());
        // A pinned message is checked against the file run only; the equality above already
        // carries it over to the piped run.
        if (*c.message != '\0') {
            EXPECT_EQ(from_file.output, c.message);
        }
    }
}

// What a refusal says: the batch's own field as the batch's, an amount with
// the positions of its field, an amount too large as too large, and a batch
// that cannot be opened with the system's reason.
TEST_F(RemessaTool, RefusalsSayWhatIsWrongAndWhere) {
    // Swaps the first "10.00" of the title, its ValorDocumento, for the given text.
    const auto amount = [](const std::string& value) {
        std::string t = title("237");
        return t.replace(t.find("10.00"), 5, value);
    };
    const struct {
        const char* what;
        std::string doc;
        std::string message;  // the whole line on stderr
    } cases[] = {
        {"no file date", batch({title("237")}, R"("NumeroArquivo":3,)"),
         "billing-tool: Falta DataArquivo do lote, que a remessa exige\n"},
        {"file date of no ddmmaa year", batch({title("237")}, R"("NumeroArquivo":3,"DataArquivo":"2070-01-01",)"),
         "billing-tool: A data 2070-01-01 de DataArquivo não cabe no campo ddmmaa (posições 95 a 100), que vai de 1970 "
         "a 2069\n"},
        {"amount wider than its field", batch({amount("99999999999999.99")}),
         "billing-tool: Título 1 (Nosso Número: 12345): O valor 99999999999999.99 de ValorDocumento do título de nosso "
         "número 12345 não cabe em 13 dígitos (posições 127 a 139)\n"},
        {"amount of 16 whole digits", batch({amount("9999999999999999.99")}),
         "billing-tool: Título 1 (Nosso Número: 12345): Valor monetário grande demais em \"ValorDocumento\": "
         "\"9999999999999999.99\" (mais de 14 dígitos antes do ponto decimal)\n"},
    };
    // Each case must fail with status 1 and print exactly its one line. Example: 99999999999999.99
    // parses (14 whole digits) but its 16 digits do not fit the 13-digit field. With 16 whole
    // digits the value is refused earlier, as too large.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = remessa("237", c.doc);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, c.message);
    }
    // A directory named like a batch, so opening it reports "Is a directory".
    mkdir((dir + "/folder.json").c_str(), 0755);
    for (const auto& [name, reason] : {std::pair<std::string, std::string>{"missing.json", "No such file or directory"},
                                       {"folder.json", "Is a directory"}}) {
        // The message names the path as given and the system's reason, with status 1.
        const Outcome r = run(tool() + " remessa --bank 237 '" + dir + "/" + name + "' '" + dir + "/out.rem'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "billing-tool: " + dir + "/" + name + ": " + reason + "\n");
    }
    // Root can read a file of mode 0, so this step runs only for other users.
    if (geteuid() != 0) {  // root reads any file
        write(dir + "/closed.json", batch({title("237")}));
        chmod((dir + "/closed.json").c_str(), 0);
        const Outcome r = run(tool() + " remessa --bank 237 '" + dir + "/closed.json' '" + dir + "/out.rem'");
        EXPECT_EQ(r.output, "billing-tool: " + dir + "/closed.json: Permission denied\n");
    }
    // None of the refusals above leaves any bytes in out.rem.
    EXPECT_EQ(read(dir + "/out.rem"), "");
}

// A refused amount is echoed as the file writes it, never as the number it
// reads as: 30 digits as a number or a string, and a number of more digits
// than it needs, through boleto (one title) and remessa (a batch).
TEST_F(RemessaTool, ARefusedAmountIsEchoedAsWritten) {
    const std::string digits = "123456789012345678901234567890";
    const struct {
        const char* what;
        std::string value;  // as the file writes it
        const char* reason;
    } cases[] = {
        {"30 digits as a number", digits, "(mais de 14 dígitos antes do ponto decimal)"},
        {"30 digits as a string", "\"" + digits + "\"", "(mais de 14 dígitos antes do ponto decimal)"},
        {"30 digits and cents as a number", digits + ".25", "(mais de 14 dígitos antes do ponto decimal)"},
        {"past the cent with trailing zeros", "1.00500", "(dígitos além do centavo: o valor não é arredondado)"},
        {"past the cent in exponent form", "1005e-3", "(dígitos além do centavo: o valor não é arredondado)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = title("237");
        // The quoted "10.00" is replaced with the raw value, so an unquoted value becomes a JSON
        // number and a quoted one stays a string.
        t.replace(t.find("\"10.00\""), 7, c.value);
        // The reason's second character picks the wording. "(mais de ..." has 'm' there and gives
        // "grande demais"; "(dígitos ..." gives "inválido". The value is echoed exactly as it
        // appears in the file.
        const std::string message = "Valor monetário " +
                                    std::string(c.reason[1] == 'm' ? "grande demais" : "inválido") +
                                    " em \"ValorDocumento\": " + c.value + " " + c.reason + "\n";
        // The batch read title by title, and read whole (a key written with an escape).
        std::string escaped = batch({t});
        escaped.replace(escaped.find("\"Titulos\""), 9, "\"\\u0054itulos\"");
        for (const std::string& doc : {batch({t}), escaped}) {
            const Outcome batch_run = remessa("237", doc);
            EXPECT_EQ(batch_run.status, 1);
            // Both forms of the batch must give the same line, naming the title's position and
            // nosso número.
            EXPECT_EQ(batch_run.output, "billing-tool: Título 1 (Nosso Número: 12345): " + message) << doc;
        }
        write(dir + "/title.json", t);
        // boleto reads a single title and puts its own prefix before the message, so only the part
        // after ": " is matched.
        const Outcome title_run = run(tool() + " boleto --bank 237 '" + dir + "/title.json'");
        EXPECT_EQ(title_run.status, 1);
        EXPECT_NE(title_run.output.find(": " + message), std::string::npos) << title_run.output;
    }
    // The refused batches leave OUT empty.
    EXPECT_EQ(read(dir + "/out.rem"), "");
}

// A wrong invocation of billing-tool says what is wrong, shows the usage of the
// command (each kind of digit with the arguments it takes) and exits 2.
TEST(BillingToolUsage, WrongInvocationsExitTwoWithTheCommandsUsage) {
    const struct {
        std::string args;
        std::string problem;
        std::string usage;
    } cases[] = {
        {"digit mod11 12345", "digit mod11: número errado de argumentos", "billing-tool digit mod11|mod11d DÍGITOS BASE [--raw]\n"},
        {"digit mod10", "digit mod10: número errado de argumentos", "billing-tool digit mod10|duplo DÍGITOS\n"},
        {"digit mod7 1", "função de dígito desconhecida: mod7", "billing-tool digit scheme NOME DÍGITOS [BASE]\n"},
        {"digit scheme bb", "digit scheme: número errado de argumentos", "billing-tool digit scheme NOME DÍGITOS [BASE]\n"},
        {"bank 1x", "Código de banco inválido: \"1x\" (esperados até 3 dígitos)", "billing-tool bank CÓDIGO\n"},
        {"boleto --bank 9999 t.json", "Código de banco inválido: \"9999\" (esperados até 3 dígitos)",
         "billing-tool boleto --bank CÓDIGO"},
        {"lookup cbCobranca nome 12345", "Código de banco inválido: \"12345\" (esperados até 3 dígitos)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // stdout and stderr are captured apart, so a usage text that leaked to stdout would fail
        // the empty-out check.
        const test_support::SplitResult r = test_support::run_split(tool() + " " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 matches only at the start, so stderr must begin with the problem
        // and then "uso: " on the next line.
        EXPECT_EQ(r.err.rfind("billing-tool: " + c.problem + "\nuso: ", 0), 0u) << r.err;
        // An empty usage, as in the lookup case, is found at position 0, so only the prefix above
        // is checked for it.
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
    }
    // In a batch of requests a wrong one is an answer line, as before.
    const Outcome batch = run("printf 'mod11 12345\\nmod10 12345\\n' | " + tool() + " digit --batch");
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.output, "erro: digit mod11: número errado de argumentos\n5\n");
}

// retorno reads standard input for "-", as boleto does.
TEST(BillingToolUsage, ReturnOfStandardInput) {
    const std::string ret = test_support::source_path("examples/retorno-237.ret");
    const Outcome file = run(tool() + " retorno --bank 237 " + ret);
    ASSERT_EQ(file.status, 0) << file.output;
    // The bank is named both by code and by class name, and either way "-" must read the return
    // from standard input.
    for (const std::string args : {"--bank 237", "--class TcbBanco237"}) {
        const Outcome in = run(tool() + " retorno " + args + " - < " + ret);
        EXPECT_EQ(in.status, 0) << in.output;
        // Only the text from "Titulos" onward is compared between the stdin run and the file run.
        EXPECT_EQ(in.output.substr(in.output.find("\"Titulos\"")), file.output.substr(file.output.find("\"Titulos\"")));
    }
}

TEST_F(RemessaTool, LayoutListing) {
    // Each layout row gives start-end, then width and description; a 400-column detail ends with
    // the sequence number at 395 to 400.
    Outcome r = run(tool() + " layout --bank 422 --record detail");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("174-179   6  DataDesconto ddmmaa; \"      \" quando zero\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("395-400   6  sequencial do registro (R0)\n"), std::string::npos) << r.output;

    r = run(tool() + " layout --bank 341 --record detail");
    EXPECT_NE(r.output.find("391-394   4  4 brancos  [reconstruído]\n"), std::string::npos) << r.output;

    r = run(tool() + " layout --bank 394 --record trailer");
    // A start of one digit is right-aligned in a three-character column.
    EXPECT_NE(r.output.find("  3- 10   8  quantidade de titulos (R0)\n"), std::string::npos) << r.output;

    r = run(tool() + " layout --bank 104 --layout 240 --record segment-p");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("143-150   8  DataDesconto quando ValorDesconto > 0, senão DataVencimento ddmmaaaa\n"),
              std::string::npos) << r.output;
    r = run(tool() + " layout --bank 001 --layout 240 --record segment-p");
    EXPECT_NE(r.output.find("119-126   8  DataMoraJuros quando ValorMoraJuros > 0 ddmmaaaa; \"00000000\" quando zero\n"),
              std::string::npos) << r.output;
    r = run(tool() + " layout --bank 237 --layout 240 --record segment-p");
    // Layout 240 for bank 237 must be refused with a nonzero status and this message.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("O layout CNAB240 não está disponível para o banco 237 - BRADESCO"), std::string::npos) << r.output;

    r = run(tool() + " layout --bank 479 --record detail");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("não está disponível para o banco 479 - Bank Boston"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The README's examples, run as the README shows them: a boleto of the title,
// a remittance of the batch, and the return read back.
TEST(Examples, ReadmeCommandsRunOnTheExamples) {
    const std::string title = test_support::source_path("examples/titulo-237.json");
    const std::string batch = test_support::source_path("examples/lote-237.json");
    const std::string ret = test_support::source_path("examples/retorno-237.ret");
    // The scratch directory holds the remittance and the files the return-file maker writes.
    test_support::ScratchDir scratch{"examples"};

    const Outcome boleto = run(tool() + " boleto --bank 237 '" + title + "'");
    ASSERT_EQ(boleto.status, 0) << boleto.output;
    EXPECT_NE(boleto.output.find("\"CodigoBarras\": \"23791166600000150751234090000001234500123450\""),
              std::string::npos)
        << boleto.output;
    EXPECT_NE(boleto.output.find("\"NossoNumeroDigito\": \"009/00000012345-8\""), std::string::npos) << boleto.output;

    const std::string out = scratch.path() + "/remessa.txt";
    const Outcome remessa = run(tool() + " remessa --bank 237 '" + batch + "' '" + out + "'");
    ASSERT_EQ(remessa.status, 0) << remessa.output;
    const std::string data = read(out);
    // Two titles give header, two details and trailer: 4 × 402 bytes.
    ASSERT_EQ(data.size(), 4u * 402u);  // header, two details, trailer
    EXPECT_EQ(data.substr(94, 6), "011226");  // DataArquivo in the header

    const Outcome retorno = run(tool() + " retorno --bank 237 '" + ret + "'");
    ASSERT_EQ(retorno.status, 0) << retorno.output;
    EXPECT_NE(retorno.output.find("\"LayoutArquivo\": \"laCNAB400\""), std::string::npos) << retorno.output;
    EXPECT_NE(retorno.output.find("\"NossoNumero\""), std::string::npos) << retorno.output;

    // The return files of banks 237 and 341 are those the return-file maker
    // writes, and the tool reads them as the maker says they read.
    const Outcome made = run(test_support::python_script("tests/cnab400_returns.py") + " '" + scratch.path() + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const std::string bank : {"237", "341"}) {
        SCOPED_TRACE(bank);
        const std::string example = test_support::source_path("examples/retorno-" + bank + ".ret");
        // The shipped example return must be byte-identical to the one the script writes now.
        EXPECT_EQ(read(example), read(scratch.path() + "/full_" + bank + ".ret"));
        const Outcome read_back = run(tool() + " retorno --bank " + bank + " '" + example + "'");
        ASSERT_EQ(read_back.status, 0) << read_back.output;
        // The expected reading is the "batch" member of the script's JSON.
        nlohmann::json expected = nlohmann::json::parse(read(scratch.path() + "/full_" + bank + ".json"))["batch"];
        // The tool reports the path it read, so that field is set to the example's path before
        // comparing.
        expected["NomeArquivoRetorno"] = example;
        // The two are compared as parsed JSON, so key order and spacing in the tool's output do
        // not matter.
        EXPECT_EQ(nlohmann::json::parse(read_back.output), expected);
    }
}

}  // namespace
