// The Bradesco client bank classes: the engine's 237 rules on a client's
// title model, TBrevantaBanco237's boleto text, the 237 writer and reader.

#include "billing/PluginClasses.h"
#include "billing/clients/BradescoFamily.h"
#include "billing/clients/tests/FamilyTestSupport.h"

#include <map>

namespace {

using namespace family_test;

using BradescoFamily = FamilyTest;

// One row per bank class of the family: the class, the unit it is registered under, the title
// model its titles belong to, the class of the titles its reader creates and the LocalPagamento
// those titles carry.
struct BradescoRow {
    const char* class_name;
    const char* unit;
    const char* model;  // "" for the engine's
    const char* title_class;
    const char* place;  // LocalPagamento of the titles it reads
};

// The payment place of the two Unicred rows. TBrevantaBanco237 reads into the engine's TcbTitulo,
// so its row carries the any-bank text instead.
constexpr const char* kPagavelBradesco = "Pagavel preferencialmente na rede Bradesco ou Bradesco Expresso";
constexpr BradescoRow kFamily[] = {
    {"TTrelvaniBanco237", "TrelvaniCobBradescoUnicred", "TrelvaniCobrancaBradescoUnicred",
     "TTrelvaniTituloBradescoUnicred", kPagavelBradesco},
    {"TQuembraBanco237", "QuembraCobBradescoUnicred", "QuembraCobrancaBradescoUnicred", "TQuembraTituloBradescoUnicred",
     kPagavelBradesco},
    {"TBrevantaBanco237", "BrevantaCobBradesco", "", "TcbTitulo", "PAGÁVEL EM QUALQUER BANCO ATÉ O VENCIMENTO"},
};

// Builds bank-237 title fields with a fixed agency 1234, account 98765 and cedente 4567, so only
// the nosso número and the carteira change between cases; the carteira defaults to "9".
TitleFields bradesco(std::string nosso, std::string carteira = "9") {
    TitleFields f;
    f.code = "237";
    f.nosso = std::move(nosso);
    f.carteira = std::move(carteira);
    f.agencia = "1234";
    f.conta = "98765";
    f.cedente = "4567";
    return f;
}

TEST_F(BradescoFamily, RegisteredWithTheirUnitsAndReachedByTheirModels) {
    std::map<std::string, std::string> units;
    // Maps each registered class to its unit. Indexing the map below gives "" for a class that was
    // never registered, so a missing class fails the comparison instead of throwing.
    for (const billing::PluginClass& p : billing::plugin_classes()) units[p.cls->ClassName()] = std::string(p.unit);
    for (const BradescoRow& f : kFamily) {
        SCOPED_TRACE(f.class_name);
        EXPECT_EQ(units[f.class_name], f.unit);
        EXPECT_EQ(op<billing::SigGetNomeBanco>(f.class_name, "GetNomeBanco")(), "BRADESCO");
        EXPECT_NE(cls(f.class_name)->MethodAddress("LerRetorno"), nullptr);
    }
    // The client models reach the family through a lookup on their model and bank code 237: the
    // Trelvani model through its digit lookup, the Quembra model through its name lookup.
    EXPECT_EQ(billing::plugin_class_name(model("TrelvaniCobrancaBradescoUnicred"), billing::Lookup::Digito, "237"),
              "TTrelvaniBanco237");
    EXPECT_EQ(billing::plugin_class_name(model("QuembraCobrancaBradescoUnicred"), billing::Lookup::Nome, "237"),
              "TQuembraBanco237");
    EXPECT_EQ(billing::NomeBanco(model("QuembraCobrancaBradescoUnicred"), "237"), "BRADESCO");
}

// The digit, free field and boleto texts equal the engine's 237 ones for
// digit nosso números, in every class.
TEST_F(BradescoFamily, BoletoRulesOfBank237) {
    const struct {
        TitleFields fields;
        std::string digit;
    } cases[] = {
        {bradesco("6", "0"), "P"},  // weighted sum 12: remainder 1
        {bradesco("6"), "2"},       // carteira 9 weighs 7: 75, remainder 9
        {bradesco("1", "0"), "9"},
        {bradesco("0", "0"), "0"},
    };
    for (const BradescoRow& f : kFamily) {
        for (const auto& [fields, digit] : cases) {
            SCOPED_TRACE(std::string(f.class_name) + " " + fields.nosso);
            // The same fields go into a title of the class's own model and into a title of the
            // engine's model, so the class and TcbBanco237 are compared on equal input.
            auto t = title(model(f.model), fields);
            auto engine = title(billing::engine_profile(), fields);
            EXPECT_EQ(call(f.class_name, "CalcularDigitoNossoNumero", *t), call("TcbBanco237", "CalcularDigitoNossoNumero", *engine));
            EXPECT_EQ(call(f.class_name, "CalcularDigitoNossoNumero", *t), digit);
            // The free field is 25 characters: agency 4, carteira 2, nosso número 11, account
            // padded to 7 and a closing "0". For bradesco("6") it is 1234, 09, 00000000006,
            // 0098765 and 0, joined without spaces.
            EXPECT_EQ(call(f.class_name, "GetCampoLivreCodigoBarra", *t),
                      "1234" + Formatar(fields.carteira, 2, false, '0') + Formatar(fields.nosso, 11, false, '0') +
                          "0098765" + "0");
            const Boleto b = boleto(f.class_name, *t);
            // For bradesco("6") the boleto shows "009/00000000006-2": the carteira padded to three
            // places, the nosso número to eleven, then the check digit.
            EXPECT_EQ(b.nosso, Formatar(fields.carteira, 3, false, '0') + "/" + Formatar(fields.nosso, 11, false, '0') +
                                   "-" + digit);
            // The agency text is the same for every case: agency 1234 and cedente 4567 padded to
            // seven places, each followed by a dash with nothing after it.
            EXPECT_EQ(b.agencia, "1234-/0004567-");
            EXPECT_EQ(b.carteira, Formatar(fields.carteira, 3, false, '0'));
            EXPECT_EQ(b.especie, "");
        }
    }
}

TEST_F(BradescoFamily, BrevantaShowsTheNossoNumeroAsStored) {
    const struct {
        std::string nosso;
        std::string shown;
    } cases[] = {
        {"  123  ", "00000000123"},
        {"\t123\r\n", "00000000123"},
        {"0034567890123", "34567890123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nosso);
        // The titles use the engine's model because TBrevantaBanco237 works on TcbTitulo.
        // Surrounding whitespace is trimmed before padding, and "0034567890123" has only eleven
        // significant digits, so it fits once its leading zeros are dropped.
        auto t = title(billing::engine_profile(), bradesco(c.nosso));
        const std::string digit = call("TcbBanco237", "CalcularDigitoNossoNumero", *t);
        EXPECT_EQ(boleto("TBrevantaBanco237", *t).nosso, "009/" + c.shown + "-" + digit);
    }
    // Thirteen significant digits: bank 237's check digit refuses what its 11 places cannot hold.
    EXPECT_THROW(boleto("TBrevantaBanco237", *title(billing::engine_profile(), bradesco("1234567890123"))),
                 billing::ECampoNaoCabe);
    // Letters stay as stored in the text, but the check digit that follows
    // them cannot be computed: the conversion error, after the agency text.
    auto t = title(billing::engine_profile(), bradesco("abc12"));
    Boleto b;
    // The call fills its out-parameters in order. The agency text is already written when the
    // check digit of "abc12" throws, and the nosso número text stays empty.
    EXPECT_THROW(op<billing::SigFormatarBoleto>("TBrevantaBanco237", "FormatarBoleto")(*t, b.agencia, b.nosso,
                                                                                          b.carteira, b.especie),
                 EConvertError);
    EXPECT_EQ(b.agencia, "1234-/0004567-");
    EXPECT_EQ(b.nosso, "");
}

TEST_F(BradescoFamily, RemittancesOfEveryClass) {
    for (const BradescoRow& f : kFamily) {
        SCOPED_TRACE(f.class_name);
        TcbCobranca batch;
        // Thirty titles of the class's model for bank 237. The shape check expects exactly that
        // many detail records.
        fill_batch(batch, model(f.model), "237", 30);
        TStringList lines;
        ASSERT_TRUE(op<billing::SigGerarRemessa>(f.class_name, "GerarRemessa")(batch, lines));
        expect_cnab400_shape(lines, 30);
        // pos takes 1-based inclusive columns: 77 to 79 hold the three-digit bank code, and 80 to
        // 94 hold the fifteen-character bank name padded with spaces.
        EXPECT_EQ(pos(lines[0], 77, 79), "237");
        EXPECT_EQ(pos(lines[0], 80, 94), "BRADESCO       ");
        // The check digit at 82 of each detail is the class's own.
        auto& first = GetTitulo(model(f.model), batch.Titulos, 0);
        // Column 82 of the first detail must hold what the class itself computes for the first
        // title, so each class writes its own check digit.
        EXPECT_EQ(pos(lines[1], 82, 82), call(f.class_name, "CalcularDigitoNossoNumero", first));
    }
}

TEST_F(BradescoFamily, WriterRefusals) {
    // A second title of bank 341: the header and the first detail stay.
    TcbCobranca batch;
    fill_batch(batch, model("QuembraCobrancaBradescoUnicred"), "237", 2);
    // Only the second title is moved to bank 341, so the writer has already emitted the header and
    // the first detail when it refuses.
    GetTitulo(model("QuembraCobrancaBradescoUnicred"), batch.Titulos, 1).Cedente().ContaBancaria().Banco().SetCodigo("341");
    TStringList lines;
    EXPECT_EQ(message_of([&] { op<billing::SigGerarRemessa>("TQuembraBanco237", "GerarRemessa")(batch, lines); }),
              "Titulo não pertence ao banco 237 - BRADESCO");
    EXPECT_EQ(lines.Count(), 2);
    // Titles of another model: the invalid cast, both ways.
    TcbCobranca engine_batch;
    fill_batch(engine_batch, billing::engine_profile(), "237", 1);
    // The writer casts each title to the class of its own model. Engine titles fail in a client
    // class, and client titles fail in TBrevantaBanco237, which works on the engine's model.
    EXPECT_THROW(op<billing::SigGerarRemessa>("TTrelvaniBanco237", "GerarRemessa")(engine_batch, lines), EInvalidCast);
    TcbCobranca trelvani_batch;
    fill_batch(trelvani_batch, model("TrelvaniCobrancaBradescoUnicred"), "237", 1);
    EXPECT_THROW(op<billing::SigGerarRemessa>("TBrevantaBanco237", "GerarRemessa")(trelvani_batch, lines), EInvalidCast);
    // Layouts other than CNAB 400.
    trelvani_batch.LayoutArquivo = laCNAB240;
    // Any layout other than CNAB 400 is refused. CNAB 240 gets a message naming the layout;
    // laInvalido gets a general one.
    EXPECT_EQ(message_of([&] { op<billing::SigGerarRemessa>("TTrelvaniBanco237", "GerarRemessa")(trelvani_batch, lines); }),
              "A geração de arquivo de remessa para o BRADESCO não está está disponível para o layout laCNAB240");
    trelvani_batch.LayoutArquivo = laInvalido;
    EXPECT_EQ(message_of([&] { op<billing::SigGerarRemessa>("TTrelvaniBanco237", "GerarRemessa")(trelvani_batch, lines); }),
              "Layout de arquivo inválido. Diferente de laCNAB400");
}

// Every field read is written for every record: a liquidation after a
// rejection has empty motive fields, code and description in their own
// fields, and "000000" is no credit date.
TEST_F(BradescoFamily, ReaderWritesEveryFieldForEveryRecord) {
    std::string header = return_header("237");
    header.replace(108, 5, "00042");
    // Builds a 400-character detail of zeros with record type 1 in its first column. Fields are
    // written at 0-based offsets: occurrence at 108, a date at 110, the credit date at 295 and the
    // motive at 318, with dates as DDMMYY.
    auto record = [](const char* occurrence, const char* motive, const char* credit) {
        std::string d(400, '0');
        d.replace(0, 1, "1");
        d.replace(1, 2, "02");
        d.replace(108, 2, occurrence);
        d.replace(110, 6, "100324");
        d.replace(295, 6, credit);
        d.replace(318, 2, motive);
        return d;
    };
    // Both records hold motive 48 in their columns. The liquidation that follows the rejection
    // must still come out with empty motive fields, so nothing read for one record may carry into
    // the next.
    const std::string rejected = record("03", "48", "110324");
    const std::string paid = record("06", "48", "000000");
    for (const BradescoRow& f : kFamily) {
        SCOPED_TRACE(f.class_name);
        // The views point into header and the two records, which outlive the LerRetorno call.
        const std::vector<std::string_view> lines = {header, rejected, paid};
        TcbCobranca batch;
        ASSERT_TRUE(op<billing::SigLerRetorno>(f.class_name, "LerRetorno")(batch, lines));
        ASSERT_EQ(batch.Titulos.Count(), 2);
        const TcbTitulo& r = GetTitulo(model(f.model), batch.Titulos, 0);
        const TcbTitulo& p = GetTitulo(model(f.model), batch.Titulos, 1);
        EXPECT_EQ(r.ClassName(), f.title_class);
        EXPECT_EQ(r.LocalPagamento(), f.place);
        EXPECT_EQ(r.MotivoRejeicaoComando(), "48");
        EXPECT_EQ(r.DescricaoMotivoRejeicaoComando(), "48 - CEP irregular");
        // The credit "110324" is read as day 11, month 03 and year 24, which gives 11 March 2024.
        // The liquidation's "000000" must give the zero date.
        EXPECT_EQ(r.DataCredito(), EncodeDate(2024, 3, 11));
        EXPECT_EQ(p.TipoOcorrencia(), toRetornoLiquidado);
        EXPECT_EQ(p.MotivoRejeicaoComando(), "");
        EXPECT_EQ(p.DescricaoMotivoRejeicaoComando(), "");
        EXPECT_EQ(p.DataCredito(), 0);
    }
}

TEST_F(BradescoFamily, ReaderFrame) {
    const std::string line240(240, ' ');
    const std::vector<std::string_view> lines = {line240};
    TcbCobranca batch;
    batch.LayoutArquivo = laCNAB400;
    // A 240-character line makes the reader refuse for CNAB 240 even though the batch says CNAB
    // 400. The batch's layout is left unchanged.
    EXPECT_EQ(message_of([&] { op<billing::SigLerRetorno>("TQuembraBanco237", "LerRetorno")(batch, lines); }),
              "A leitura de arquivo de retorno para o BRADESCO não está está disponível para o layout laCNAB240");
    EXPECT_EQ(batch.LayoutArquivo, laCNAB400);
    const std::string header = return_header("341");
    // A header whose bank columns read 341 is refused by its bank code.
    const std::vector<std::string_view> other = {header};
    EXPECT_EQ(message_of([&] { op<billing::SigLerRetorno>("TBrevantaBanco237", "LerRetorno")(batch, other); }),
              "Este não é um retorno de cobrança do banco 237 - BRADESCO");
}

}  // namespace
