// Bank 104's CNAB 240 return reader from inside: the ways in (LerRetorno by
// name, the reader itself, a stream of lines), what a failed read leaves in
// the batch, and the records the reader passes over. Whole files, field by
// field, are checked from the outside with tests/cnab240_returns.py.

#include "billing/Startup.h"
#include "billing/cbCobranca.h"
#include "billing/cbPlugin.h"
#include "billing/cbRetorno240.h"
#include "billing/cbRetornoCampos.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace billing;

namespace {

// A 240-byte record with texts at 1-based positions.
std::string rec240(std::vector<std::pair<int, std::string>> at, std::size_t size = 240) {
    // Starts from a full 240-byte blank record so every text is placed before the cut; resize then
    // trims or pads with blanks, so a size of 239 drops byte 240 and 241 adds one blank.
    std::string s(240, ' ');
    // Each text overwrites as many bytes as it has, from its 1-based position, so {8, "3"} sets
    // index 7; a later pair overwrites an earlier one where they overlap.
    for (auto& [pos, text] : at) s.replace(std::size_t(pos - 1), text.size(), text);
    s.resize(size, ' ');
    return s;
}

// The whole-read test expects the payee's inscription kind from 18, code from 33 and name from 73
// to reach every title's Cedente.
const std::string kHeader = rec240({{1, "1040000"}, {8, "0"}, {18, "2"}, {19, "12345678000199"}, {33, "000000001234567"},
                                 {48, "8"}, {53, "01234"}, {58, "5"}, {59, "000000098765"}, {71, "1"},
                                 {73, "EMPRESA MODELO"}, {143, "2"}});
// Bytes 9-11 must read T01: the failing-read test puts X01 there and gets the not-a-return-batch
// message. The file number 42 comes from 184 and the date 15032024, as ddmmyyyy, from 192.
const std::string kLote = rec240({{1, "1040001"}, {8, "1"}, {9, "T01"}, {184, "00000042"}, {192, "15032024"}});
const std::string kTrailerLote = rec240({{1, "1040001"}, {8, "5"}});
const std::string kTrailerArquivo = rec240({{1, "1049999"}, {8, "9"}});

// Occurrence at 16-17, our number at 47, the amount at 82 as 15 digits with two decimals
// (000000000012345 is 123.45), and the rejection motive at 214, two blanks by default.
std::string seg_t(const std::string& occ, const std::string& nosso, const std::string& motive = "  ") {
    return rec240({{1, "1040001"}, {8, "3"}, {14, "T"}, {16, occ}, {47, nosso}, {82, "000000000012345"}, {214, motive}});
}
// Interest at 18 as 15 digits with two decimals, so 000000000000150 gives 1.50; the occurrence
// date is at 138 as ddmmyyyy, and an all-blank interest field reads as zero.
std::string seg_u(const std::string& juros) {
    return rec240({{1, "1040001"}, {8, "3"}, {14, "U"}, {18, juros}, {138, "10032024"}});
}

// The views point into the strings of lines, which must outlive the read; each caller passes a
// vector that lives through the call.
std::vector<std::string_view> views(const std::vector<std::string>& lines) { return {lines.begin(), lines.end()}; }

class Retorno240 : public ::testing::Test {
protected:
    void SetUp() override { unit_startup(); }

    // LerRetorno of bank 104 found by name, as an application calls it.
    std::string ler(const std::vector<std::string>& lines) {
        // A missing operation returns "no operation", a text no test expects, so the assertion
        // fails instead of a null pointer being called.
        const auto* op = find_operation<SigLerRetorno>(GetClass("TcbBanco104"), "LerRetorno");
        if (op == nullptr) return "no operation";
        // Only an exception counts as failure here: the operation's return value is dropped, and a
        // thrown Exception becomes its message.
        try {
            (*op)(batch, views(lines));
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }

    // Shared by every ler call in one test, so a second read starts from what the first left.
    TcbCobranca batch;
};

TEST_F(Retorno240, LerRetornoOf104ReadsA240ByteFile) {
    // Preset to CNAB 400 so the check below shows that the read sets CNAB 240 itself.
    batch.LayoutArquivo = laCNAB400;
    ASSERT_EQ(ler({kHeader, kLote, seg_t("06", "0000000001"), seg_u("000000000000150"), seg_t("17", "0000000002"),
                   seg_u("               "), kTrailerLote, kTrailerArquivo}),
              "");
    EXPECT_EQ(batch.LayoutArquivo, laCNAB240);
    EXPECT_EQ(batch.NumeroArquivo, 42);
    EXPECT_EQ(batch.DataArquivo, EncodeDate(2024, 3, 15));
    ASSERT_EQ(batch.Titulos.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TcbTitulo& t = GetTitulo(batch.Titulos, i);
        // Occurrences 06 and 17 both map to toRetornoLiquidado for this bank, while
        // OcorrenciaOriginal keeps the raw code.
        EXPECT_EQ(t.TipoOcorrencia(), toRetornoLiquidado);
        EXPECT_EQ(t.ValorDocumento(), Currency::FromCents(12345));
        EXPECT_EQ(t.DataOcorrencia(), EncodeDate(2024, 3, 10));
        EXPECT_EQ(t.Cedente().ContaBancaria().Banco().Codigo(), "104");
        EXPECT_EQ(t.Cedente().Nome(), "EMPRESA MODELO");
        EXPECT_EQ(t.Cedente().TipoInscricao(), tiPessoaJuridica);
        EXPECT_EQ(t.Cedente().CodigoCedente(), "000000001234567");
        EXPECT_EQ(t.DescricaoOcorrenciaOriginal(), "");
    }
    EXPECT_EQ(GetTitulo(batch.Titulos, 0).ValorMoraJuros(), Currency::FromCents(150));
    EXPECT_EQ(GetTitulo(batch.Titulos, 1).ValorMoraJuros(), Currency());
    EXPECT_EQ(GetTitulo(batch.Titulos, 1).OcorrenciaOriginal(), "17");
}

TEST_F(Retorno240, AFailedReadKeepsOnlyTheTitlesBeforeItsBadRecord) {
    // A title from before the read; a count of one afterwards shows the read removed it and kept
    // only the file's first title.
    auto old = std::make_unique<TcbTitulo>();
    old->SetNossoNumero("ANTIGO");
    batch.Titulos.Add(old.release());
    // Set before the read so the checks below show the header values replaced them, even though
    // the read then failed.
    batch.NumeroArquivo = 7;
    batch.DataArquivo = EncodeDate(2020, 1, 1);
    // The second title's occurrence does not convert: the first stays, the old one is gone.
    EXPECT_EQ(ler({kHeader, kLote, seg_t("06", "1"), seg_u("0"), seg_t("XY", "2"), kTrailerLote, kTrailerArquivo}),
              "'XY' is not a valid integer value na linha 5");
    ASSERT_EQ(batch.Titulos.Count(), 1);
    // Trimmed because the number is kept with the blanks that follow 1 in its field.
    EXPECT_EQ(Trim(GetTitulo(batch.Titulos, 0).NossoNumero()), "1");
    EXPECT_EQ(batch.NumeroArquivo, 42);
    EXPECT_EQ(batch.DataArquivo, EncodeDate(2024, 3, 15));
    EXPECT_EQ(batch.LayoutArquivo, laCNAB240);
    // A bad batch header: the titles are cleared, the header values not yet read.
    EXPECT_EQ(ler({kHeader, rec240({{9, "X01"}}), seg_t("06", "1"), kTrailerLote, kTrailerArquivo}),
              "Este não é um lote de retorno de cobrança na linha 2");
    EXPECT_EQ(batch.Titulos.Count(), 0);
    // Still 42 from the first read: the batch header that carries the number is the record that
    // failed, and the batch is reused.
    EXPECT_EQ(batch.NumeroArquivo, 42);
}

TEST_F(Retorno240, TheReaderItselfChecksTheLength) {
    struct Case {
        std::vector<std::string> lines;
        const char* error;
        TLayoutArquivo layout;
        int titles;
    };
    const Case cases[] = {
        {{std::string(400, ' '), kLote, kTrailerLote, kTrailerArquivo},
         "Tamanho de registro diferente de 240 bytes. Tamanho = 400 bytes", laInvalido, 0},
        {{kHeader, kLote, kTrailerLote, kTrailerArquivo}, "", laCNAB240, 0},
        {{kHeader, kLote}, "O retorno está vazio. Não há dados para processar", laCNAB400, 0},
        {{kHeader, kLote, seg_u("000000000000001")}, "", laCNAB240, 1},
        {{kHeader, kLote, seg_t("06", "1"), "", kTrailerLote, kTrailerArquivo, ""}, "", laCNAB240, 1},
        {{kHeader, kLote, seg_t("06", "1"), " ", kTrailerLote, kTrailerArquivo},
         "Tamanho de registro diferente de 240 bytes. Tamanho = 1 bytes na linha 4", laCNAB240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TcbCobranca b;
        std::string error;
        // Calls the CNAB 240 reader directly, not LerRetorno, with a fresh batch for each case.
        try {
            ler_retorno_cnab240(b, views(c.lines));
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(b.LayoutArquivo, c.layout);
        EXPECT_EQ(b.Titulos.Count(), c.titles);
    }
}

TEST_F(Retorno240, RecordsThatAreNoTitle) {
    // A trailer with "T" at 14, a record of another segment, a second batch
    // header: none is a title, and the segment between a T and a U parts them.
    const std::string trailer_t = rec240({{1, "1040001"}, {8, "5"}, {14, "T"}, {16, "06"}});
    // Segment Y with XX where an occurrence would be; the read succeeds, so XX is never converted.
    const std::string seg_y = rec240({{1, "1040001"}, {8, "3"}, {14, "Y"}, {16, "XX"}});
    ASSERT_EQ(ler({kHeader, kLote, seg_t("02", "1"), seg_y, seg_u("000000000000700"), kLote, trailer_t,
                   kTrailerArquivo}),
              "");
    ASSERT_EQ(batch.Titulos.Count(), 2);
    const TcbTitulo& t = GetTitulo(batch.Titulos, 0);
    const TcbTitulo& u = GetTitulo(batch.Titulos, 1);
    // Occurrence 02 of the lone T is a confirmed registration; it keeps zero interest because the
    // U after the Y is a title of its own.
    EXPECT_EQ(t.TipoOcorrencia(), toRetornoRegistroConfirmado);
    EXPECT_EQ(t.ValorMoraJuros(), Currency());
    EXPECT_EQ(u.NossoNumero(), "");  // nothing of the T before it
    // With no T, the title has no occurrence and carries toRemessaRegistrar, yet still gets the
    // payee from the file header.
    EXPECT_EQ(u.TipoOcorrencia(), toRemessaRegistrar);
    EXPECT_EQ(u.ValorMoraJuros(), Currency::FromCents(700));
    EXPECT_EQ(u.Cedente().Nome(), "EMPRESA MODELO");
}

TEST_F(Retorno240, ALineStreamGivesTheSameTitles) {
    // Motive 08 at 214 gives both the code and its described text on the title.
    const std::vector<std::string> lines = {kHeader, kLote, seg_t("03", "9", "08"), seg_u("000000000000001"),
                                            kTrailerLote, kTrailerArquivo};
    const std::vector<std::string_view> v = views(lines);
    retorno::SpanLines source(v);
    std::vector<std::string> seen;
    TcbCobranca b;
    // Each title goes to the callback as it is read, while the header values still land on b.
    ler_retorno("104", b, source, [&](const TcbTitulo& t) {
        seen.push_back(t.NossoNumero() + "|" + t.MotivoRejeicaoComando() + "|" + t.DescricaoMotivoRejeicaoComando());
    });
    // The number comes back as its field holds it: 9 and nine blanks.
    EXPECT_EQ(seen, std::vector<std::string>{"9         |08|08 - Nosso numero invalido"});
    EXPECT_EQ(b.NumeroArquivo, 42);
    EXPECT_EQ(b.LayoutArquivo, laCNAB240);
}

}  // namespace
