// Titles and batches as JSON: a round trip keeps every value, bad input is
// refused with a message naming the field.

#include "billing/TitleJson.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

using nlohmann::json;
using billing::append_titulo_json;
using billing::titulo_to_json;

// Parses the JSON into a fresh title and returns the message of the billing Exception it raises,
// or "(accepted)" when parsing ends without one. Any other exception type is not caught here, so
// it escapes and fails the calling test.
std::string error_of(const json& j) {
    TcbTitulo t;
    try {
        billing::titulo_from_json(j, t);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(accepted)";
}

// Reading a full title and writing it back must give back the same document. The input therefore
// uses only the keys and value forms that titulo_to_json writes, with null for each unset date. It
// also covers a leap day (2028-02-29), a negative amount and an eleven-digit whole part.
TEST(TitleJson, RoundTripKeepsEveryValue) {
    const json in = json::parse(R"({
        "TipoOcorrencia": "toRetornoLiquidado", "OcorrenciaOriginal": "06",
        "DescricaoOcorrenciaOriginal": "06-Liquidação", "MotivoRejeicaoComando": "08",
        "DescricaoMotivoRejeicaoComando": "08-Nosso número inválido", "LocalPagamento": "Em qualquer banco",
        "Cedente": {"TipoInscricao": "tiPessoaJuridica", "NumeroCPFCGC": "11222333000181", "Nome": "Payee",
                    "CodigoCedente": "4321", "DigitoCodigoCedente": "9",
                    "Endereco": {"Rua": "Rua A", "Numero": "1", "Complemento": "", "Bairro": "Centro",
                                 "Cidade": "Vitória", "Estado": "ES", "CEP": "29000000", "EMail": "a@b.c"},
                    "ContaBancaria": {"Banco": {"Codigo": "021"}, "CodigoAgencia": "1234", "DigitoAgencia": "5",
                                      "NumeroConta": "67890", "DigitoConta": "1", "NomeCliente": "x"}},
        "Sacado": {"TipoInscricao": "tiOutro", "NumeroCPFCGC": "1", "Nome": "Payer",
                   "Endereco": {"Rua": "", "Numero": "", "Complemento": "", "Bairro": "", "Cidade": "",
                                "Estado": "", "CEP": "", "EMail": ""},
                   "ContaBancaria": {"Banco": {"Codigo": ""}, "CodigoAgencia": "", "DigitoAgencia": "",
                                     "NumeroConta": "", "DigitoConta": "", "NomeCliente": ""}},
        "SeuNumero": "77", "NossoNumero": "42", "NumeroDocumento": "555", "Carteira": "09",
        "AceiteDocumento": "adSim", "EspecieDocumento": "edFatura",
        "DataProcessamento": "2026-12-01", "DataDocumento": "2026-12-02", "DataVencimento": "2027-02-28",
        "DataOcorrencia": null, "DataCredito": null, "DataAbatimento": null, "DataDesconto": null,
        "DataMoraJuros": null, "DataProtesto": null, "DataBaixa": "2028-02-29",
        "ValorDocumento": "1234.56", "ValorDespesaCobranca": "0.10", "ValorAbatimento": "0.00",
        "ValorDesconto": "-2.50", "ValorMoraJuros": "0.00", "ValorIOF": "0.00", "ValorOutrasDespesas": "0.00",
        "ValorOutrosCreditos": "99999999999.99",
        "Instrucoes": ["line 1", "line 2"], "ExibirInstrucoesAutomaticas": true, "EmissaoBoleto": "ebBancoReemite",
        "NumeroAns": "n", "EspecieDoc2": "k", "Sacador": "s", "MargemBoleto": 4, "Mensagens": ["m"]
    })");
    TcbTitulo t;
    billing::titulo_from_json(in, t);
    // Currency keeps four decimal places: "1234.56" is raw 1234.56 × 10000 = 12345600.
    EXPECT_EQ(t.ValorDocumento(), Currency::FromRaw(12345600));
    EXPECT_EQ(t.DataVencimento(), EncodeDate(2027, 2, 28));
    EXPECT_EQ(t.Cedente().ContaBancaria().Banco().Codigo(), "021");
    // This compares whole JSON values, so a key that is added, missing or reordered into another
    // type makes it fail, not just a changed value.
    EXPECT_EQ(billing::titulo_to_json(t), in);
}

// The streaming writer writes what dumping the title's document writes,
// nested in a list two levels deep.
TEST(TitleJson, AppendedTextIsTheDumpedDocument) {
    // Each case fills several text fields of one title with the same text, sets both money fields
    // from one raw amount, and adds instruction lines from the list.
    struct Case {
        std::string text;  // given to every text field
        std::int64_t money;
        TDateTime date;
        std::vector<std::string> lines;
    };
    // The cases cover empty text, quotes and a backslash, multibyte UTF-8, and control bytes. The
    // count of 12 also copies the literal's terminating NUL, so that text has an embedded zero
    // byte. Money runs down to the int64 minimum, and the dates include zero and the last day of
    // year 9999.
    const Case cases[] = {
        {"", 0, 0, {}},
        {"PLAIN 123", 1234500, EncodeDate(2024, 3, 15), {"one"}},
        {"JOS\xC3\x89 \"quoted\" back\\slash", -5, EncodeDate(1899, 12, 30) + 1, {"a", "b\tc"}},
        {std::string("ctl\x01\x1f\x7f\b\f\n\r\t", 12) + "\xE2\x82\xAC\xF0\x9F\x98\x80", 10000, EncodeDate(9999, 12, 31),
         {""}},
        {"x", std::numeric_limits<std::int64_t>::min(), EncodeDate(2000, 1, 1), {}},
        {"x", 1, 0, {}},
        {"x", 1230, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TcbTitulo t;
        t.SetNossoNumero(c.text);
        t.SetLocalPagamento(c.text);
        t.Sacado().SetNome(c.text);
        t.Cedente().Endereco().SetCidade(c.text);
        t.Cedente().ContaBancaria().Banco().SetCodigo("237");
        t.SetValorDocumento(Currency::FromRaw(c.money));
        // Integer division: -5 / 3 gives raw -1 and the int64 minimum / 3 stays in range, so the
        // IOF field gets a second, different amount.
        t.SetValorIOF(Currency::FromRaw(c.money / 3));
        t.SetDataCredito(c.date);
        t.SetMargemBoleto(-7);
        t.SetExibirInstrucoesAutomaticas(true);
        for (const std::string& l : c.lines) t.Instrucoes()->Add(l);
        // Wrapping the title in {"Titulos": [...]} puts it two levels deep in dump(2). That is the
        // depth passed to append_titulo_json, so the appended text must match the dump's inner
        // lines exactly.
        const json doc = {{"Titulos", json::array({titulo_to_json(t)})}};
        const std::string dumped = doc.dump(2);
        std::string text;
        append_titulo_json(t, 2, text);
        // The expected string rebuilds the wrapper's own lines around the appended text: the
        // opening brace, the "Titulos" key and bracket, four spaces of indent, then the closing
        // bracket and brace.
        EXPECT_EQ("{\n  \"Titulos\": [\n    " + text + "\n  ]\n}", dumped);
    }
    // Text that is not UTF-8 is refused as the document's dump refuses it.
    TcbTitulo bad;
    bad.SetSeuNumero("\xC3");
    std::string text;
    // The streaming writer must fail with nlohmann's type_error, the exception type a dump of the
    // same bad text raises.
    EXPECT_THROW(append_titulo_json(bad, 0, text), json::type_error);
}

// Literal tails that string concatenation appends to the money refusals below. MONEY is for text
// that is not a decimal amount, and PAST_CENT is for digits beyond the cent.
#define MONEY " (esperado um número ou um texto como \"1234.56\")"
#define PAST_CENT " (dígitos além do centavo: o valor não é arredondado)"

// Each pair is a JSON text and the exact message titulo_from_json must give. The number 0.29 is
// accepted while 150.745 is refused, and 1e-3 is reported in its decimal form 0.001. 4294967297 is
// 2^32 + 1, which 32-bit wrapping would turn into 1. 9223372036854775807 has 19 digits, more than
// the 14 allowed before the point.
TEST(TitleJson, BadInputIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"Nosso": "1"})", "Campo desconhecido em Titulo: \"Nosso\""},
        {R"({"Cedente": {"Banco": "1"}})", "Campo desconhecido em Cedente: \"Banco\""},
        {R"({"DataVencimento": "2026-02-30"})", "Data inválida em \"DataVencimento\": 2026-02-30"},
        {R"({"DataVencimento": "10/12/2026"})", "Data inválida em \"DataVencimento\": 10/12/2026"},
        {R"({"ValorDocumento": "1.23456"})", "Valor monetário inválido em \"ValorDocumento\": \"1.23456\"" MONEY},
        {R"({"ValorDocumento": "1,5"})", "Valor monetário inválido em \"ValorDocumento\": \"1,5\"" MONEY},
        // Money is read as its decimal text and never rounded to the cent.
        {R"({"ValorDocumento": "0.0001"})", "Valor monetário inválido em \"ValorDocumento\": \"0.0001\"" PAST_CENT},
        {R"({"ValorIOF": 150.745})", "Valor monetário inválido em \"ValorIOF\": 150.745" PAST_CENT},
        {R"({"ValorIOF": 0.29})", "(accepted)"},
        {R"({"ValorIOF": 1e-3})", "Valor monetário inválido em \"ValorIOF\": 0.001" PAST_CENT},
        // An unknown name lists the accepted ones.
        {R"({"AceiteDocumento": "sim"})", "Valor desconhecido em \"AceiteDocumento\": sim (aceitos: adSim, adNao)"},
        {R"({"NossoNumero": 1.5})", "Valor inválido em \"NossoNumero\": esperado texto"},
        {R"({"Instrucoes": "x"})", "Valor inválido em \"Instrucoes\": esperada lista de linhas"},
        {R"([1])", "Esperado um objeto JSON em Titulo"},
        // Integers out of their range are refused, never wrapped.
        {R"({"MargemBoleto": 4294967297})", "Valor inválido em \"MargemBoleto\": esperado inteiro de -2147483648 a 2147483647"},
        {R"({"MargemBoleto": -2147483649})", "Valor inválido em \"MargemBoleto\": esperado inteiro de -2147483648 a 2147483647"},
        {R"({"MargemBoleto": 18446744073709551615})", "Valor inválido em \"MargemBoleto\": esperado inteiro de -2147483648 a 2147483647"},
        {R"({"ValorDocumento": 18446744073709551615})",
         "Valor monetário grande demais em \"ValorDocumento\": 18446744073709551615 (mais de 14 dígitos antes do ponto decimal)"},
        {R"({"ValorDocumento": 9223372036854775807})",
         "Valor monetário grande demais em \"ValorDocumento\": 9223372036854775807 (mais de 14 dígitos antes do ponto decimal)"},
    };
    for (auto [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error_of(json::parse(text)), message);
    }
    // Numbers are accepted where they are unambiguous.
    EXPECT_EQ(error_of(json::parse(R"({"NossoNumero": 42, "ValorDocumento": 10.25})")), "(accepted)");
    // A number given for NossoNumero is kept as its decimal text, even at the uint64 maximum.
    // MargemBoleto accepts its lower bound -2147483648 itself.
    TcbTitulo t;
    billing::titulo_from_json(json::parse(R"({"NossoNumero": 18446744073709551615, "MargemBoleto": -2147483648})"), t);
    EXPECT_EQ(t.NossoNumero(), "18446744073709551615");
    EXPECT_EQ(t.MargemBoleto(), -2147483648LL);
}

// Batch-level integers are range-checked like a title's. AmbienteArquivo takes only 0 to 255, so
// -1 is refused, and 4294967298 (2^32 + 2) is refused rather than wrapped.
TEST(TitleJson, BatchIntegersOutOfRangeAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"NumeroArquivo": 2147483648})", "Valor inválido em \"NumeroArquivo\": esperado inteiro de -2147483648 a 2147483647"},
        {R"({"AmbienteArquivo": 4294967298})", "Valor inválido em \"AmbienteArquivo\": esperado inteiro de 0 a 255"},
        {R"({"AmbienteArquivo": -1})", "Valor inválido em \"AmbienteArquivo\": esperado inteiro de 0 a 255"},
    };
    for (auto [text, message] : cases) {
        SCOPED_TRACE(text);
        TcbCobranca batch;
        try {
            // Reaching the next line means cobranca_from_json returned normally, so the case
            // failed to be refused.
            billing::cobranca_from_json(json::parse(text), batch, billing::engine_profile());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

// parse_json reads from a stream and refuses a repeated key inside any one object, at any depth.
// That includes objects inside lists and inside other objects, and the message names the key.
TEST(TitleJson, RepeatedKeysAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"NossoNumero": "1", "NossoNumero": "2"})", "Chave repetida no JSON: \"NossoNumero\""},
        {R"([{"Cedente": {"Nome": "a", "CodigoCedente": "1", "Nome": "b"}}])", "Chave repetida no JSON: \"Nome\""},
        {R"({"Titulos": [{"a": {}, "b": {"x": 1, "x": 1}}]})", "Chave repetida no JSON: \"x\""},
    };
    for (auto [text, message] : cases) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        try {
            billing::parse_json(in);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // A title nested deeper than any document the programs read is refused
    // as it is read.
    std::istringstream deep(R"({"Sacado": )" + std::string(60000, '[') + std::string(60000, ']') + R"(, "NossoNumero": 1})");
    try {
        billing::parse_json(deep);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "JSON inválido: mais de 1024 níveis de objetos e listas");
    }
    // The same key in sibling and nested objects is not a repeat.
    std::istringstream ok(R"([{"Nome": "a", "Endereco": {"Nome": 1}}, {"Nome": "b"}])");
    EXPECT_EQ(billing::parse_json(ok)[1]["Nome"], "b");
    std::istringstream bad("{\"a\": ");
    // Input that ends early raises nlohmann's parse_error, not a billing Exception, so callers of
    // parse_json must catch both kinds.
    EXPECT_THROW(billing::parse_json(bad), nlohmann::json::parse_error);
}

// Texts longer than their field are cut by characters, not bytes. "SÉX" keeps two characters
// ("SÉ") and the nine-character CEP keeps eight. The dump must still succeed, which a cut through
// the bytes of É would prevent.
TEST(TitleJson, CutTextsStayValidJson) {
    TcbTitulo t;
    billing::titulo_from_json(json::parse(R"({"Sacado": {"Endereco": {"Estado": "SÉX", "CEP": "2900000É0"}}})"), t);
    const json out = billing::titulo_to_json(t);
    std::string text;
    ASSERT_NO_THROW(text = out.dump());
    EXPECT_EQ(json::parse(text)["Sacado"]["Endereco"]["Estado"], "SÉ");
    EXPECT_EQ(json::parse(text)["Sacado"]["Endereco"]["CEP"], "2900000É");
}

// The batch keeps its titles in input order. GetTitulo counts from 0, so index 1 is the second
// title, and cobranca_to_json writes them back in the same order.
TEST(TitleJson, Batch) {
    TcbCobranca batch;
    billing::cobranca_from_json(json::parse(R"({"NumeroArquivo": 7, "LayoutArquivo": "laCNAB240",
        "Titulos": [{"NossoNumero": "1"}, {"NossoNumero": "2"}]})"),
                                batch, billing::engine_profile());
    EXPECT_EQ(batch.NumeroArquivo, 7);
    EXPECT_EQ(batch.LayoutArquivo, laCNAB240);
    ASSERT_EQ(batch.Titulos.Count(), 2);
    EXPECT_EQ(GetTitulo(batch.Titulos, 1).NossoNumero(), "2");
    EXPECT_EQ(billing::cobranca_to_json(batch)["Titulos"][0]["NossoNumero"], "1");
}

}  // namespace
