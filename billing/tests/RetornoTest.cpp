// CNAB 400 return readers: the frames, the header checks and values, the
// field conversions, and what a failed read leaves in the batch.

#include "billing/Startup.h"
#include "billing/cbCobranca.h"
#include "billing/cbPlugin.h"
#include "billing/cbRetorno400.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace billing;

namespace {

// A record of `size` blanks with texts at 1-based positions.
std::string rec(std::vector<std::pair<int, std::string>> at, std::size_t size = 400) {
    // Built at 400 bytes before the resize, so head with size 399 loses byte 400 and size 240
    // keeps only the first 240 bytes.
    std::string s(400, ' ');
    for (auto& [pos, text] : at) s.replace(std::size_t(pos - 1), text.size(), text);
    s.resize(size, ' ');
    return s;
}

// The defaults go in front of more, so the caller's texts are written after them and win: {95,
// "311224"} replaces the default date 150324, read as ddmmyy.
std::string head(const std::string& bank, std::vector<std::pair<int, std::string>> more = {}, std::size_t size = 400) {
    // A header starts with 02RETORNO01COBRANCA and carries the bank code at 77-79; ending it in B
    // instead fails the header check. The number 7 sits at 101, 109 and 389, and 104 reads its own
    // from 390, where 00012 gives 12.
    more.insert(more.begin(), {{1, "02RETORNO01COBRANCA"}, {47, "EMPRESA"}, {77, bank}, {95, "150324"},
                               {101, "0000007"}, {109, "0000007"}, {389, "000007"}});
    return rec(more, size);
}

// A standard detail record: occurrence code, its date, and the amount.
std::string det(const std::string& occ = "06", const std::string& day = "150324",
                std::vector<std::pair<int, std::string>> more = {}) {
    // The payee kind is at 2-3, the occurrence at 109-110 and its date at 111-116 as ddmmyy; the
    // amount at 153 has 13 digits with two decimals, so 0000000012345 is 123.45, raw 1234500. The
    // other zero-filled fields keep every reader's conversions from failing, and tests blank or
    // spoil one at a time.
    more.insert(more.begin(), {{1, "1"}, {2, "02"}, {109, occ}, {111, day}, {153, "0000000012345"},
                               {215, "0000000000000"}, {228, "0000000000000"}, {241, "0000000000000"},
                               {267, "0000000000000"}, {280, "0000000000000"}, {176, "0000000000000"},
                               {189, "0000000000000"}, {202, "0000000000000"}, {296, "000000"}});
    return rec(more);
}

// A 9 at byte 1 marks the trailer; the rest is blank.
const std::string kTrailer = rec({{1, "9"}});

struct Read {
    bool ok = false;
    std::string error;
};

// With reader true, the bank's CNAB 400 reader is called without the frame around it. Either way,
// only a thrown Exception makes ok false, and its message is kept.
Read read_retorno(const std::string& bank, TcbCobranca& batch, const std::vector<std::string>& lines, bool reader = false) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    try {
        reader ? ler_retorno_cnab400(bank, batch, views) : ler_retorno(bank, batch, views);
        return {true, {}};
    } catch (const Exception& e) {
        return {false, e.Message()};
    }
}

TcbTitulo& retorno_title(TcbCobranca& b, int i) { return GetTitulo(b.Titulos, i); }

class Retorno : public ::testing::Test {
protected:
    void SetUp() override { unit_startup(); }
};

TEST_F(Retorno, FramesAndHeaderChecks) {
    struct Case {
        const char* bank;
        std::vector<std::string> lines;
        const char* error;  // "" when the read succeeds
        TLayoutArquivo layout;
    };
    // Empty input fails before any layout is set, so the preset laCNAB240 stays. For 001, a header
    // alone or with a trailer is a read with no titles. A 240-byte first line keeps laCNAB240 and
    // names the missing layout for 001 and 237, while 748 and a 399-byte 001 line get laInvalido.
    // 275 refuses a 399-byte header, but 389 and 021 accept short ones. 033 and 347 fail with the
    // layout still preset, and 104 calls a header and trailer empty after setting laCNAB400.
    const Case cases[] = {
        {"001", {}, "O retorno está vazio. Não há dados para processar", laCNAB240},
        {"001", {head("001")}, "", laCNAB400},
        {"001", {head("001"), kTrailer}, "", laCNAB400},
        {"001", {std::string(240, ' ')},
         "A leitura de arquivo de retorno para o BANCO DO BRASIL não está está disponível para o layout laCNAB240",
         laCNAB240},
        {"237", {std::string(240, ' ')},
         "A leitura de arquivo de retorno para o BRADESCO não está está disponível para o layout laCNAB240",
         laCNAB240},
        {"748", {std::string(240, ' ')}, "Tamanho de registro inválido: 240", laInvalido},
        {"001", {std::string(399, ' ')}, "Tamanho de registro inválido: 399", laInvalido},
        {"275", {head("275", {}, 399)}, "Tamanho de registro diferente de 400 bytes. Tamanho = 399 bytes", laInvalido},
        {"389", {head("389", {}, 399)}, "", laCNAB240},  // no length step: the layout stays
        {"021", {head("021", {}, 240)}, "", laCNAB240},
        {"001", {rec({{1, "02RETORNO01COBRANCB"}, {77, "001"}})},
         "retorno.txt não é um arquivo de retorno de cobrança com layout CNAB400", laCNAB400},
        {"341", {rec({{1, "02RETORNO01COBRANCB"}, {77, "341"}})}, "retorno.txt não é um arquivo de retorno de cobrança",
         laCNAB400},
        {"237", {rec({{1, "02RETORNO01COBRANCB"}, {77, "237"}})}, "retorno.txt não é um arquivo de retorno de cobrança",
         laCNAB400},
        {"001", {head("237")}, "Este não é um retorno de cobrança do banco 001 - BANCO DO BRASIL", laCNAB400},
        {"356", {head("001")}, "Este não é um retorno de cobrança do banco 356 - BANCO REAL           ", laCNAB400},
        {"033", {head("033")}, "Processamento de arquivo retorno não está disponível para o banco 033 - SANTANDER",
         laCNAB240},
        {"347", {head("347")}, "Processamento de arquivo remessa não está disponível para o banco 347 - SUDAMERIS",
         laCNAB240},
        {"104", {head("104"), kTrailer}, "O retorno está vazio. Não há dados para processar", laCNAB400},
    };
    for (const Case& c : cases) {
        TcbCobranca batch;
        // The file name begins the not-a-return messages below. Any case that stops before the
        // layout step leaves this preset layout.
        batch.NomeArquivoRetorno = "retorno.txt";
        batch.LayoutArquivo = laCNAB240;
        const Read r = read_retorno(c.bank, batch, c.lines);
        SCOPED_TRACE(std::string(c.bank) + ": " + c.error);
        EXPECT_EQ(r.error, c.error);
        // A read succeeds exactly when its expected message is empty.
        EXPECT_EQ(r.ok, std::string(c.error).empty());
        EXPECT_EQ(batch.LayoutArquivo, c.layout);
        // No case gets a title: the reads that succeed have a header and maybe a trailer but no
        // detail, and every other case fails.
        EXPECT_EQ(batch.Titulos.Count(), 0);
    }
}

TEST_F(Retorno, AnEmptyNameGivesAMessageThatBeginsWithABlank) {
    // Nothing sets NomeArquivoRetorno here, so the message starts straight after the missing name.
    TcbCobranca batch;
    EXPECT_EQ(read_retorno("001", batch, {rec({{1, "02RETORNO01COBRANCB"}, {77, "001"}})}).error,
              " não é um arquivo de retorno de cobrança com layout CNAB400");
}

TEST_F(Retorno, FieldConversions) {
    struct Case {
        const char* bank;
        std::string detail;
        const char* error;
        TDateTime ocorrencia;
        std::int64_t valor;  // ten-thousandths
    };
    // Dates are ddmmyy: 010170 gives 1970-01-01 and 311269 gives 2069-12-31, while 000000 fails to
    // encode. A blank amount fails for 001 and 748, and 748 passes a blank field at 215. The 104
    // case takes a zero date and a blank amount as 0 each. 237 passes a blank 296, and 341 reads
    // 174-175 as an integer, so A1 fails.
    const Case cases[] = {
        {"001", det("06", "010170"), "", EncodeDate(1970, 1, 1), 1234500},
        {"001", det("06", "311269"), "", EncodeDate(2069, 12, 31), 1234500},
        {"001", det("06", "000000"), "Invalid argument to date encode na linha 2", 0, 0},
        {"001", det("06", "150324", {{153, "0000000000000"}}), "", EncodeDate(2024, 3, 15), 0},
        {"001", det("06", "150324", {{153, "             "}}), "'             ' is not a valid floating point value na linha 2", 0,
         0},
        {"748", det("06", "150324", {{215, "             "}}), "", EncodeDate(2024, 3, 15), 1234500},
        {"748", det("06", "150324", {{153, "             "}}), "'             ' is not a valid floating point value na linha 2", 0,
         0},
        {"104", det("06", "000000", {{153, "             "}}), "", 0, 0},
        {"001", det("AB"), "'AB' is not a valid integer value na linha 2", 0, 0},
        {"001", det("06", "150324", {{153, "00000000ABC45"}}), "'00000000ABC45' is not a valid floating point value na linha 2",
         0, 0},
        {"237", det("06", "150324", {{296, "      "}}), "", EncodeDate(2024, 3, 15), 1234500},
        {"341", det("06", "150324", {{174, "A1"}}), "'A1' is not a valid integer value na linha 2", 0, 0},
    };
    for (const Case& c : cases) {
        TcbCobranca batch;
        std::string header = head(c.bank);
        // 748 reads its header date as yyyymmdd over 95-102, so the ddmmyy default is overwritten;
        // index 94 is position 95.
        if (std::string(c.bank) == "748") header.replace(94, 8, "20240315");
        const Read r = read_retorno(c.bank, batch, {header, c.detail, kTrailer});
        // Bytes 109-116 of the detail put its occurrence and date in the trace.
        SCOPED_TRACE(std::string(c.bank) + " " + c.detail.substr(108, 8) + " " + c.error);
        EXPECT_EQ(r.error, c.error);
        // The one detail was the bad record, so no title comes before it.
        if (!r.ok) {
            EXPECT_EQ(batch.Titulos.Count(), 0);
            continue;
        }
        ASSERT_EQ(batch.Titulos.Count(), 1);
        EXPECT_EQ(retorno_title(batch, 0).DataOcorrencia(), c.ocorrencia);
        EXPECT_EQ(retorno_title(batch, 0).ValorDocumento().Raw(), c.valor);
    }
}

TEST_F(Retorno, OccurrenceKinds) {
    struct Case {
        const char* bank;
        const char* occ;
        TTipoOcorrencia kind;
    };
    // One code means different kinds by bank: 28 is toRetornoDebitoTarifas for 748 but
    // toRetornoManutencaoTituloVencido for 001, and 99 is a refused registration for 001 but
    // toRetornoOutrasOcorrencias for 394. For 021 and 389, an 06 comes back as toRemessaRegistrar,
    // the kind a lone U also gets in the CNAB 240 tests.
    const Case cases[] = {
        // The shared table where a bank's texts name no kind ...
        {"001", "01", toRetornoRegistroConfirmado}, {"001", "13", toRetornoAbatimentoCancelado},
        {"001", "99", toRetornoRegistroRecusado},   {"291", "02", toRetornoRegistroConfirmado},
        {"291", "13", toRetornoAbatimentoCancelado}, {"291", "99", toRetornoRegistroRecusado},
        {"291", "40", toRetornoOutrasOcorrencias},  {"291", "26", toRetornoEncaminhadoACartorio},
        // ... and the bank's own where they do: payments are payments.
        {"001", "06", toRetornoLiquidado},          {"001", "02", toRetornoRegistroConfirmado},
        {"999", "06", toRetornoLiquidado},          {"748", "28", toRetornoDebitoTarifas},
        {"001", "28", toRetornoManutencaoTituloVencido}, {"394", "99", toRetornoOutrasOcorrencias},
        {"422", "16", toRetornoBaixadoFrancoPagamento},
        // The readers with tables of their own.
        {"104", "22", toRetornoLiquidadoEmCartorio}, {"237", "24", toRetornoRegistroRecusado},
        {"341", "01", toRetornoOutrasOcorrencias},  {"341", "26", toRetornoDebitoTarifas},
        {"479", "90", toRetornoBaixado},            {"479", "91", toRetornoBaixaSolicitada},
        {"021", "06", toRemessaRegistrar},          {"389", "06", toRemessaRegistrar},
    };
    for (const Case& c : cases) {
        TcbCobranca batch;
        SCOPED_TRACE(std::string(c.bank) + " " + c.occ);
        // The header gets 0007 at 391, and the detail gets a blank 296 and 00 at 319; with these,
        // every case below reads without error.
        std::string header = head(c.bank, {{391, "0007"}});
        if (std::string(c.bank) == "748") header.replace(94, 8, "20240315");
        const Read r = read_retorno(c.bank, batch, {header, det(c.occ, "150324", {{296, "      "}, {319, "00"}}), kTrailer});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(batch.Titulos.Count(), 1);
        EXPECT_EQ(retorno_title(batch, 0).TipoOcorrencia(), c.kind);
    }
}

TEST_F(Retorno, PayeeKindAndTwoIndependentCopies) {
    TcbCobranca batch;
    // Payee kinds at 2-3: 03 and two blanks both give tiOutro, and 01 gives tiPessoaFisica.
    ASSERT_TRUE(read_retorno("001", batch, {head("001"), det("06", "150324", {{2, "03"}}), det("06", "150324", {{2, "  "}}),
                                    det("06", "150324", {{2, "01"}}), kTrailer})
                    .ok);
    ASSERT_EQ(batch.Titulos.Count(), 3);
    EXPECT_EQ(retorno_title(batch, 0).Cedente().TipoInscricao(), tiOutro);
    EXPECT_EQ(retorno_title(batch, 1).Cedente().TipoInscricao(), tiOutro);
    EXPECT_EQ(retorno_title(batch, 2).Cedente().TipoInscricao(), tiPessoaFisica);
    // Renaming the first title's number leaves the second as it was: each detail gives a title of
    // its own, not a shared one.
    retorno_title(batch, 0).SetNossoNumero("changed");
    EXPECT_NE(retorno_title(batch, 1).NossoNumero(), "changed");
    // The payee name comes from the header at 47 and the bank code from 77.
    EXPECT_EQ(retorno_title(batch, 0).Cedente().Nome(), "EMPRESA");
    EXPECT_EQ(retorno_title(batch, 0).Cedente().ContaBancaria().Banco().Codigo(), "001");
}

TEST_F(Retorno, NoRecordIsLostAndATrailerInTheMiddleIsSkipped) {
    TcbCobranca batch;
    ASSERT_TRUE(read_retorno("001", batch, {head("001"), det("06"), kTrailer, det("02")}).ok);
    ASSERT_EQ(batch.Titulos.Count(), 2);
    EXPECT_EQ(retorno_title(batch, 1).OcorrenciaOriginal(), "02");
    // 104 wants three lines, but a header and one detail are not an empty return.
    TcbCobranca b104;
    // Five zeros at 390, where 104 reads its file number; no trailer follows.
    ASSERT_TRUE(read_retorno("104", b104, {head("104", {{390, "00000"}}), det("21")}).ok);
    EXPECT_EQ(b104.Titulos.Count(), 1);
}

TEST_F(Retorno, AFailedReadKeepsOnlyTheTitlesBeforeItsBadRecord) {
    struct Case {
        std::vector<std::string> lines;
        const char* error;
        int titles;      // left in Titulos
        int numero;      // NumeroArquivo afterwards
        TDateTime data;  // DataArquivo afterwards
    };
    // The date of head's default 150324, left by each case's first read.
    const TDateTime before = EncodeDate(2024, 3, 15);
    const Case cases[] = {
        {{head("001", {{95, "311224"}, {101, "0000099"}}), det("06"), det("06", "150324", {{153, "0000000ABC"}})},
         "'0000000ABC345' is not a valid floating point value na linha 3", 1, 99, EncodeDate(2024, 12, 31)},
        {{head("001"), det("06"), det("06").substr(0, 300)},
         "Tamanho de registro diferente de 400 bytes. Tamanho = 300 bytes na linha 3", 1, 7, before},
        {{head("001"), det("06"), det("06") + "X"},
         "Tamanho de registro diferente de 400 bytes. Tamanho = 401 bytes na linha 3",
         1, 7, before},
        {{head("001"), det("06"), det("06"), det("XX")}, "'XX' is not a valid integer value na linha 4", 2, 7, before},
        // Cleared before anything is tested.
        {{}, "O retorno está vazio. Não há dados para processar", 0, 3, before},
        {{head("237")}, "Este não é um retorno de cobrança do banco 001 - BANCO DO BRASIL", 0, 3, before},
        {{std::string(399, ' ')}, "Tamanho de registro inválido: 399", 0, 3, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TcbCobranca batch;
        // The first read fills three titles with occurrence 02, so any left over would fail the
        // check that every kept title reads 06.
        ASSERT_TRUE(read_retorno("001", batch, {head("001"), det("02"), det("02"), det("02"), kTrailer}).ok);
        ASSERT_EQ(batch.Titulos.Count(), 3);
        // Set after the first read, so a failure before the header is read leaves 3.
        batch.NumeroArquivo = 3;
        const Read r = read_retorno("001", batch, c.lines);
        EXPECT_EQ(r.error, c.error);
        ASSERT_EQ(batch.Titulos.Count(), c.titles);
        for (int i = 0; i < c.titles; ++i) EXPECT_EQ(retorno_title(batch, i).OcorrenciaOriginal(), "06");
        EXPECT_EQ(batch.NumeroArquivo, c.numero);
        EXPECT_EQ(batch.DataArquivo, c.data);
    }
    // A bank without a reader clears nothing.
    TcbCobranca batch;
    ASSERT_TRUE(read_retorno("001", batch, {head("001"), det("02"), kTrailer}).ok);
    // 033 has no reader, as in the frame cases above, so the single title of the 001 read stays.
    EXPECT_FALSE(read_retorno("033", batch, {head("033")}).ok);
    EXPECT_EQ(batch.Titulos.Count(), 1);
}

// A detail one byte too long (a stray byte, a file saved again as UTF-8)
// would be read at shifted positions: every reader refuses it as it refuses
// a short one.
TEST_F(Retorno, EveryReaderRefusesADetailOfAnotherLength) {
    const char* banks[] = {"001", "999", "748", "291", "320", "353", "394", "409", "422",
                           "745", "104", "237", "341", "021", "389", "479", "275", "356"};
    for (const char* bank : banks) {
        // 745 reads its motives in pairs over 302-321.
        const std::string good = det("06", "150324", {{296, "      "}, {319, std::string(bank) == "745" ? "  " : "00"}});
        // Three bad lengths: one byte more; the last byte swapped for the two bytes of É in UTF-8,
        // both 401; and two blanks more, 402.
        for (const std::string& detail : {good + "X", good.substr(0, 399) + "\xC3\x89", good + "  "}) {
            SCOPED_TRACE(std::string(bank) + " " + std::to_string(detail.size()));
            TcbCobranca batch;
            std::string header = head(bank, {{391, "0007"}});
            if (std::string(bank) == "748") header.replace(94, 8, "20240315");
            const Read r = read_retorno(bank, batch, {header, good, detail, kTrailer});
            EXPECT_EQ(r.error, "Tamanho de registro diferente de 400 bytes. Tamanho = " +
                                   std::to_string(detail.size()) + " bytes na linha 3");
            EXPECT_EQ(batch.Titulos.Count(), 1);
        }
    }
}

// 021, 389 and 479 take a first line of any length up to a record's; a
// longer one (a file without LF line ends) is no header.
TEST_F(Retorno, ReadersWithoutALayoutStepRefuseAFirstLineLongerThanARecord) {
    for (const char* bank : {"021", "389", "479"}) {
        SCOPED_TRACE(bank);
        TcbCobranca batch;
        batch.LayoutArquivo = laCNAB240;
        const std::string header = head(bank, {{391, "0007"}});
        // Three records with no line end between them make one 1200-byte line, which is refused as
        // a header.
        EXPECT_EQ(read_retorno(bank, batch, {header + det("06") + kTrailer}).error, "Tamanho de registro inválido: 1200");
        EXPECT_EQ(read_retorno(bank, batch, {header + " "}).error, "Tamanho de registro inválido: 401");
        // Neither refusal touches the preset layout.
        EXPECT_EQ(batch.LayoutArquivo, laCNAB240);
        // Lines ended by lone CRs are lines.
        const std::string file = header + "\r" + det("06") + "\r" + det("02") + "\r" + kTrailer + "\r";
        // The views point into file, which lives through the read.
        const std::vector<std::string_view> lines = split_lines(file);
        ASSERT_TRUE(ler_retorno(bank, batch, lines));
        EXPECT_EQ(batch.Titulos.Count(), 2);
        // The number is 7 whichever of the header's places holding it the bank reads.
        EXPECT_EQ(batch.NumeroArquivo, 7);
    }
}

TEST_F(Retorno, HeaderValues) {
    TcbCobranca batch;
    batch.NumeroArquivo = 5;
    ASSERT_TRUE(read_retorno("745", batch, {head("745", {{95, "010170"}})}).ok);
    EXPECT_EQ(batch.NumeroArquivo, 5);  // 745 does not read it
    // 010170 is read as ddmmyy into 1970-01-01.
    EXPECT_EQ(batch.DataArquivo, EncodeDate(1970, 1, 1));

    // 748: the file date as yyyymmdd; the number only when 101-107 converts.
    ASSERT_TRUE(read_retorno("748", batch, {head("748", {{95, "20240229"}, {101, "29AB   "}})}).ok);
    EXPECT_EQ(batch.DataArquivo, EncodeDate(2024, 2, 29));
    // 29AB does not convert, yet the read succeeds and the number stays 5.
    EXPECT_EQ(batch.NumeroArquivo, 5);
    ASSERT_TRUE(read_retorno("748", batch, {head("748", {{95, "20240229"}, {101, "2900012"}})}).ok);
    EXPECT_EQ(batch.NumeroArquivo, 2900012);

    // 104: zero-tested date and number.
    ASSERT_TRUE(read_retorno("104", batch, {head("104", {{95, "000000"}, {390, "     "}}), det("21"), kTrailer}).ok);
    // A zero date gives 0 here, not the date-encode error the 001 reader raises.
    EXPECT_EQ(batch.DataArquivo, 0);
    EXPECT_EQ(batch.NumeroArquivo, 0);

    // 479: the payee's code and name come from the header.
    ASSERT_TRUE(read_retorno("479", batch, {head("479", {{30, "CED47901"}, {38, "BANCO PAYEE                            "}, {391, "0001"}}), det("90")}).ok);
    EXPECT_EQ(retorno_title(batch, 0).Cedente().CodigoCedente(), "CED47901");
    EXPECT_EQ(retorno_title(batch, 0).Cedente().Nome(), "BANCO PAYEE");
}

TEST_F(Retorno, ReadersCalledWithoutTheirFrame) {
    TcbCobranca batch;
    batch.LayoutArquivo = laInvalido;
    // Called without the frame, the 237 reader takes a header and a detail and leaves the layout
    // as it was.
    ASSERT_TRUE(read_retorno("237", batch, {head("237"), det("06")}, true).ok);
    EXPECT_EQ(batch.LayoutArquivo, laInvalido);  // 237's reader has no length step
    // 320's own reader sets the layout, and below it refuses a 240-byte line with no line number
    // in its message.
    ASSERT_TRUE(read_retorno("320", batch, {head("320")}, true).ok);
    EXPECT_EQ(batch.LayoutArquivo, laCNAB400);
    EXPECT_EQ(read_retorno("320", batch, {std::string(240, ' ')}, true).error,
              "Tamanho de registro diferente de 400 bytes. Tamanho = 240 bytes");
}

TEST_F(Retorno, PublishedOperations) {
    const TClass cls = GetClass("TcbBanco341");
    // Looked up by name and signature on the bank 341 class; a missing operation is null.
    auto ler = find_operation<SigLerRetorno>(cls, "LerRetorno");
    auto occ = find_operation<SigCodeText>(cls, "VerificaOcorrenciaOriginal");
    ASSERT_NE(ler, nullptr);
    ASSERT_NE(occ, nullptr);
    EXPECT_NE(find_operation<SigLerRetorno>(cls, "LerRetornoCNAB400"), nullptr);
    // The code text joins the code and its description: 02 gives 02-ENTRADA CONFIRMADA.
    EXPECT_EQ((*occ)("02"), "02-ENTRADA CONFIRMADA");
    EXPECT_NE(find_operation<SigCodeText>(GetClass("TcbBanco320"), "VeriRejeicao"), nullptr);
    // Bank 001 has no LerRetornoCNAB400 to find.
    EXPECT_EQ(find_operation<SigLerRetorno>(GetClass("TcbBanco001"), "LerRetornoCNAB400"), nullptr);
    // Kind 13 at 174 gives edNotaDebito as the document kind; no trailer is needed.
    const std::vector<std::string> lines = {head("341"), det("06", "150324", {{174, "13"}})};
    std::vector<std::string_view> views(lines.begin(), lines.end());
    TcbCobranca batch;
    EXPECT_TRUE((*ler)(batch, views));
    ASSERT_EQ(batch.Titulos.Count(), 1);
    EXPECT_EQ(retorno_title(batch, 0).EspecieDocumento(), edNotaDebito);
    EXPECT_EQ(retorno_title(batch, 0).Sacado().TipoInscricao(), tiOutro);
    EXPECT_EQ(retorno_title(batch, 0).DataCredito(), 0);  // a blank credit date is no date
}

// Line ends: LF, CR LF or a lone CR; a last line without an end is a line.
const std::pair<std::string_view, std::vector<std::string_view>> kLineCases[] = {
    {"a\r\nb\nc", {"a", "b", "c"}},
    {"a\r\n\r\n", {"a", ""}},
    {"a\rb\n", {"a", "b"}},
    {"a\r\rb\r", {"a", "", "b"}},
    {"a\n\rb\r\n\n", {"a", "", "b", ""}},
    {"\r\n", {""}},
    {"abc", {"abc"}},
    {"", {}},
};

// An empty input gives no line and \r\n gives one empty line; a CR straight after an LF ends a
// line of its own, so a\n\rb gives a, an empty line, then b.
TEST(SplitLines, LineEnds) {
    for (const auto& [bytes, lines] : kLineCases) EXPECT_EQ(split_lines(bytes), lines) << bytes;
}

// A stream gives the lines split_lines gives, whatever its buffer's size.
TEST(StreamLines, LinesAsSplitLinesGivesThem) {
    for (const auto& [bytes, want] : kLineCases) {
        // Buffers of 1 to 3 bytes split CR LF pairs across reads, and each pair must still count
        // as one line end.
        for (std::size_t buffer : {1, 2, 3, 4096}) {
            TMemoryStream in;
            in.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
            // Rewound after the write so reading starts at the first byte.
            in.SetPosition(0);
            StreamLines source(in, StreamLines::kBound, buffer);
            std::vector<std::string> got;
            std::string_view line;
            while (source.next(line)) got.emplace_back(line);
            EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end())) << bytes << " " << buffer;
        }
    }
}

// Of a long line only the first bytes are kept; its length is whole.
TEST(StreamLines, ALongLineIsCutButMeasured) {
    const std::string bytes = std::string(5000, 'x') + "\r\n" + std::string(400, 'y') + "\n" + std::string(70000, 'z');
    for (std::size_t buffer : {7, 1024, 65536}) {
        SCOPED_TRACE(buffer);
        TMemoryStream in;
        in.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
        in.SetPosition(0);
        // Lines are kept to their first 1024 bytes, whatever the buffer.
        StreamLines source(in, 1024, buffer);
        std::string_view line;
        ASSERT_TRUE(source.next(line));
        EXPECT_EQ(line, std::string(1024, 'x'));
        // length_of gives the whole length of the line, 5000, not the length of what was kept.
        EXPECT_EQ(source.length_of(line), 5000u);
        ASSERT_TRUE(source.next(line));
        EXPECT_EQ(line, std::string(400, 'y'));
        EXPECT_EQ(source.length_of(line), 400u);
        ASSERT_TRUE(source.next(line));
        // The last line has no end and is still measured at 70000 bytes.
        EXPECT_EQ(source.length_of(line), 70000u);
        EXPECT_FALSE(source.next(line));
    }
}

// The streamed read gives what the batch read gives, and measures a first
// line longer than any record without keeping it.
TEST_F(Retorno, AStreamedReadGivesTheBatchRead) {
    // CR LF line ends, and the file number 00012 at 390, which 104 reads as 12.
    const std::string file = head("104", {{390, "00012"}}) + "\r\n" + det("21") + "\r\n" + det("06") + "\r\n" +
                             kTrailer + "\r\n";
    TcbCobranca whole;
    const std::vector<std::string_view> lines = split_lines(file);
    ASSERT_TRUE(ler_retorno("104", whole, lines));
    TMemoryStream in;
    in.WriteBuffer(file.data(), std::int64_t(file.size()));
    in.SetPosition(0);
    // A 5-byte buffer splits every record across reads.
    StreamLines source(in, StreamLines::kBound, 5);
    TcbCobranca streamed;
    std::vector<std::string> seen;
    ASSERT_TRUE(ler_retorno("104", streamed, source, [&](const TcbTitulo& t) {
        EXPECT_EQ(streamed.NumeroArquivo, 12);  // the header's values come first
        seen.push_back(t.OcorrenciaOriginal());
    }));
    // The callback gets each title in file order.
    EXPECT_EQ(seen, (std::vector<std::string>{"21", "06"}));
    EXPECT_EQ(whole.Titulos.Count(), 2);
    // The streamed read hands titles only to the callback and keeps none in Titulos, while its
    // other header values match the batch read.
    EXPECT_EQ(streamed.Titulos.Count(), 0);
    EXPECT_EQ(streamed.DataArquivo, whole.DataArquivo);
    EXPECT_EQ(streamed.LayoutArquivo, whole.LayoutArquivo);

    // 104 calls a header and trailer alone empty, streamed as well.
    const std::string two = head("104") + "\n" + kTrailer + "\n";
    TMemoryStream short_in;
    short_in.WriteBuffer(two.data(), std::int64_t(two.size()));
    short_in.SetPosition(0);
    StreamLines short_source(short_in);
    EXPECT_THROW(ler_retorno("104", streamed, short_source, [](const TcbTitulo&) {}), Exception);

    // A first line of 100000 bytes with one line end; the message names its full length, though
    // the stream keeps only its first bytes.
    const std::string big = std::string(100000, '0') + "\n";
    TMemoryStream big_in;
    big_in.WriteBuffer(big.data(), std::int64_t(big.size()));
    big_in.SetPosition(0);
    StreamLines big_source(big_in);
    try {
        ler_retorno("237", streamed, big_source, [](const TcbTitulo&) {});
        ADD_FAILURE() << "a 100,000-byte first line was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Tamanho de registro inválido: 100000");
    }
}

}  // namespace
