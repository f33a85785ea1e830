// The Sicredi-layout client classes: registration and operations through the
// class registry, check digits, nosso números and free fields (with the
// installation constants by name), boleto texts on both sides of New Year,
// remittances and returns in the 748 layout under each class's bank code,
// and random free fields checked by tests/oracles/sicredi_fields.py.

#include "billing/DigitSchemes.h"
#include "billing/Installation.h"
#include "billing/PluginClasses.h"
#include "billing/Startup.h"
#include "billing/TitleJson.h"
#include "billing/cbPlugin.h"
#include "billing/cbRetorno400.h"
#include "billing/clients/SicrediConstants.h"
#include "billing/clients/SicrediFamily.h"
#include "billing/clients/Startup.h"
#include "billing/clients/tests/FamilyTestSupport.h"
#include "billing/tests/RunTool.h"

#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace s = billing::clients::sicredi;
using billing_test::Outcome;
using billing_test::run;
using billing_test::tool;
using nlohmann::json;
using family_test::message_of;
using family_test::op;
// The title model of a unit; empty: the engine's.
constexpr auto& profile = family_test::model;

using SigTitulo = billing::SigTitulo;
using SigUnicred4 = std::string(const std::string&, const std::string&, const std::string&, const std::string&);
using SigUnicred1 = std::string(const std::string&);

// Spliced between agency and payee code in the expected digit texts below, so the cases follow the
// constant instead of repeating its value.
const std::string P2(s::kPostoDigito);

// The modulo-11 digit, base 9, of the digit-scheme table.
std::string mod11(const std::string& digits) { return billing::digit_of(billing::scheme_modulo11(), digits, 9); }

// Runs the class's published CalcularDigitoNossoNumero through family_test::op, so each
// expectation passes through the class registry as well as the rule.
std::string digito(const std::string& cls, const TcbTitulo& t) {
    return op<SigTitulo>(cls, "CalcularDigitoNossoNumero")(t);
}
// Same path as digito, for the published free-field operation; every free-field expectation in the
// file goes through it.
std::string campo(const std::string& cls, const TcbTitulo& t) {
    return op<SigTitulo>(cls, "GetCampoLivreCodigoBarra")(t);
}

// Every text starts as "?" so a test can tell which out-parameters FormatarBoleto wrote before it
// raised (checked at 487 and 488).
struct SicrediBoleto {
    std::string agencia = "?", nosso = "?", carteira = "?", especie = "?";
};
// Hands the four texts to FormatarBoleto as out-parameters and returns them; an exception
// propagates and the partial texts are lost, which is why the partial-write check calls the
// operation directly.
SicrediBoleto sicredi_boleto(const std::string& cls, const TcbTitulo& t) {
    SicrediBoleto b;
    op<billing::SigFormatarBoleto>(cls, "FormatarBoleto")(t, b.agencia, b.nosso, b.carteira, b.especie);
    return b;
}

// A title of `model` for `bank` with the fields the rules read.
std::unique_ptr<TcbTitulo> sicredi_title(const std::string& bank, const std::string& model = "") {
    // An empty model gives the engine's profile; a named model makes the title an object of that
    // model's class, which the lookups and class casts below depend on.
    auto t = std::make_unique<TcbTitulo>(profile(model));
    TcbCedente& c = t->Cedente();
    // The bank code is the one field the per-case calls vary; the lookups and the remittance bank
    // checks read it.
    c.ContaBancaria().Banco().SetCodigo(bank);
    c.SetTipoInscricao(tiPessoaJuridica);
    c.SetNumeroCPFCGC("12345678000199");
    c.SetNome("Empresa Modelo");
    // These values reappear literally in expectations: 1234 and 56789 open the payee-code digit
    // text, 98765 is the account, and 12345 is the nosso número most cases keep.
    c.SetCodigoCedente("56789");
    c.ContaBancaria().SetCodigoAgencia("1234");
    c.ContaBancaria().SetDigitoAgencia("5");
    c.ContaBancaria().SetNumeroConta("98765");
    t->SetNossoNumero("12345");
    t->SetSeuNumero("SN1");
    // 54321 is the number the Unicred builders and the Heldruna free field take when a case leaves
    // NumeroDocumento alone.
    t->SetNumeroDocumento("54321");
    t->SetCarteira("1");
    t->SetEspecieDocumento(edDuplicataMercantil);
    // The document year 2023 gives the "23" of the payee-code digit texts; the clock year comes
    // from the fixture, not from here.
    t->SetDataDocumento(EncodeDate(2023, 5, 10));
    t->SetDataVencimento(EncodeDate(2023, 6, 10));
    t->SetDataProcessamento(EncodeDate(2023, 5, 11));
    t->SetValorDocumento(Currency::FromCents(1234));
    TcbPessoa& p = t->Sacado();
    p.SetTipoInscricao(tiPessoaFisica);
    p.SetNumeroCPFCGC("12345678901");
    p.SetNome("Maria Souza");
    p.Endereco().SetRua("Rua Um");
    p.Endereco().SetCidade("Porto Alegre");
    p.Endereco().SetEstado("RS");
    p.Endereco().SetCEP("90000000");
    return t;
}

// Fixture shared by every Sicredi test: the units are started and the clock is pinned before each
// test, so built nosso números carry "07".
class Sicredi : public ::testing::Test {
protected:
    void SetUp() override {
        // The units must be registered before any class lookup by name in the test body.
        family_test::start_units();
        today(2007, 6, 1);
    }
    // Installing an empty function drops the pinned date so it does not reach the next test.
    void TearDown() override { billing::today_slot.install({}); }
    // Captures the date by value; a later call in the same test replaces the clock, which the New
    // Year checks use between two calls.
    static void today(int y, int m, int d) {
        billing::today_slot.install([=] { return EncodeDate(y, m, d); });
    }
};

// Name, unit, bank code, bank name, title class of its model, the four-text
// CalculaNossoNumeroUnicred, the one-text one.
struct ClassCase {
    // Name looked up with GetClass and op; also the --class argument of billing-tool.
    const char* name;
    // Unit under which plugin_classes and "billing-tool classes" must list the class.
    const char* unit;
    // Bank code written at header positions 77-79 and detail positions 140-142, and patched into
    // the generated return.
    const char* code;
    const char* bank_name;
    // Empty for classes whose titles use the engine's model; passed to sicredi_title, fill and
    // profile.
    const char* model;
    // Whether the class publishes the four-text CalculaNossoNumeroUnicred; no row sets both this
    // and unicred1.
    bool unicred4;
    bool unicred1;
};
// Eleven rows driving the registry, remittance, return, tool and oracle tests; TJorvellaBanco409
// pairs bank code 409 with the SICREDI name.
const ClassCase kClasses[] = {
    {"TBanco748", "GorlindoCobSicredi", "748", "SICREDI", "", false, false},
    {"TVantorimBanco033", "DorvessaCob", "033", "SANTANDER", "DorvessaCobranca", false, false},
    {"TBrevantaBanco341", "BrevantaCob", "341", "ITAU", "BrevantaCobranca", false, false},
    {"TXandreloBanco033", "XandreloCob", "033", "SANTANDER", "XandreloCobranca", false, false},
    {"TLirvantoBanco341", "LirvantoCob", "341", "ITAU", "LirvantoCobranca", false, false},
    {"TJorvellaBanco409", "JorvellaCobSicredi", "409", "SICREDI", "", false, false},
    {"TBancoDravomir748", "DravomirCobSicredi", "748", "SICREDI", "", true, false},
    {"TBancoHeldruna748", "HeldrunaCobSicredi", "748", "SICREDI", "", false, true},
    {"TBancoGorvaine748", "GorvaineCobSicredi", "748", "SICREDI", "", true, false},
    {"TBancoOstravel748", "OstravelCobSicredi", "748", "SICREDI", "", true, false},
    {"TBancoTaldrimo748", "TaldrimoCobSicredi", "748", "SICREDI", "", true, false},
};

TEST_F(Sicredi, EveryClassIsRegisteredWithItsUnitAndPublishesItsOperations) {
    // The count below of exactly one PluginClass per class is what proves this repeated start-up
    // added no duplicate.
    billing::clients::unit_startup();  // a second start-up registers nothing twice
    const std::vector<billing::PluginClass> all = billing::plugin_classes();
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        TClass cls = GetClass(c.name);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->ClassName(), c.name);
        // Exactly one entry per class object, not merely at least one.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const billing::PluginClass& p) { return p.cls == cls; }), 1);
        for (const billing::PluginClass& p : all) {
            if (p.cls == cls) {
                EXPECT_EQ(p.unit, c.unit);
            }
        }
        EXPECT_EQ(op<billing::SigGetNomeBanco>(c.name, "GetNomeBanco")(), c.bank_name);
        // Every class in the table reports image index 19.
        EXPECT_EQ(op<billing::SigGetImagem>(c.name, "GetImagem")(), 19);
        for (const char* o : {"CalcularDigitoNossoNumero", "GetCampoLivreCodigoBarra"}) {
            EXPECT_NE(billing::find_operation<SigTitulo>(cls, o), nullptr) << o;
        }
        EXPECT_NE(billing::find_operation<billing::SigFormatarBoleto>(cls, "FormatarBoleto"), nullptr);
        EXPECT_NE(billing::find_operation<billing::SigGerarRemessa>(cls, "GerarRemessa"), nullptr);
        EXPECT_NE(billing::find_operation<billing::SigLerRetorno>(cls, "LerRetorno"), nullptr);
        // The two CalculaNossoNumeroUnicred signatures are told apart only by the template type
        // handed to find_operation.
        EXPECT_EQ(billing::find_operation<SigUnicred4>(cls, "CalculaNossoNumeroUnicred") != nullptr, c.unicred4);
        EXPECT_EQ(billing::find_operation<SigUnicred1>(cls, "CalculaNossoNumeroUnicred") != nullptr, c.unicred1);
        // The writer, reader, code texts and free-field digit stay unpublished.
        for (const char* o : {"GerarRemessaCNAB400", "LerRetornoCNAB400", "VerificaOcorrenciaOriginal",
                              "VerificaMotivoRejeicaoComando", "CalcularDigitoCampoLivre"}) {
            // Checked through the raw MethodAddress, so a helper published under any signature
            // still fails.
            EXPECT_EQ(cls->MethodAddress(o), nullptr) << o;
        }
    }
    // The engine's name finds the engine's class.
    TClass engine = GetClass("TcbBanco748");
    // The engine's class must be registered under unit cbcob748, separately from the family's
    // units.
    ASSERT_NE(engine, nullptr);
    for (const billing::PluginClass& p : all) {
        if (p.cls == engine) {
            EXPECT_EQ(p.unit, "cbcob748");
        }
    }
}

TEST_F(Sicredi, ModelLookupsReachTheirClasses) {
    // A bank-748 title whose object is of the DorvessaCobranca model.
    auto t748 = sicredi_title("748", "DorvessaCobranca");
    // DorvessaCobranca's lookups for 748 reach TBanco748 and hand it a TDorvessaTitulo.
    EXPECT_EQ(billing::NomeBanco(profile("DorvessaCobranca"), "748"), "SICREDI");
    // The model's lookup for 748 must give exactly the digit TBanco748 computes directly.
    EXPECT_EQ(billing::DigitoNossoNumero(profile("DorvessaCobranca"), *t748), digito("TBanco748", *t748));
    auto t033 = sicredi_title("033");
    // A 033 title looked up through VantorimCobranca must match TVantorimBanco033's own digit.
    EXPECT_EQ(billing::DigitoNossoNumero(profile("VantorimCobranca"), *t033), digito("TVantorimBanco033", *t033));
    const std::pair<const char*, const char*> copies[] = {{"BrevantaCobranca", "TBrevantaBanco341"},
                                                          {"LirvantoCobranca", "TLirvantoBanco341"}};
    for (const auto& [model, cls] : copies) {
        // Each copy model builds its own bank-341 title so the lookup sees that model's title
        // class.
        auto t = sicredi_title("341", model);
        EXPECT_EQ(billing::NomeBanco(profile(model), "341"), "ITAU");
        EXPECT_EQ(billing::DigitoNossoNumero(profile(model), *t), digito(cls, *t));
    }
    // Only the bank name is checked for XandreloCobranca.
    EXPECT_EQ(billing::NomeBanco(profile("XandreloCobranca"), "033"), "SANTANDER");
}

TEST_F(Sicredi, NossoNumeroDigits) {
    struct Case {
        const char* cls;
        std::function<void(TcbTitulo&)> edit;
        // Per row, exactly one of digits and error is non-empty; the loop branches on error.
        std::string digits;  // the text whose digit is expected ("" with `error`)
        std::string error;
        // Selects Modulo10 instead of the base-9 modulo 11 for the expected digit; set only for
        // the bank-341 classes.
        bool mod10 = false;
    };
    // Agency, posto digit and payee code; each payee-code case appends the two-digit document
    // year, "2" and the five-digit nosso número.
    const std::string base = "1234" + P2 + "56789";
    const Case cases[] = {
        {"TBanco748", {}, base + "23" + "2" + "12345", ""},
        {"TVantorimBanco033", {}, base + "23" + "2" + "12345", ""},
        {"TJorvellaBanco409", {}, base + "23" + "2" + "12345", ""},
        {"TBancoHeldruna748", {}, base + "23" + "2" + "12345", ""},
        // The document year, never the current one; no document date gives 99.
        {"TBancoDravomir748", [](TcbTitulo& t) { t.SetDataDocumento(0); }, base + "99" + "2" + "12345", ""},
        {"TBancoTaldrimo748", [](TcbTitulo& t) { t.SetDataDocumento(EncodeDate(2031, 12, 31)); },
         base + "31" + "2" + "12345", ""},
        // Nosso número and payee code to five, agency to four.
        {"TBancoGorvaine748",
         [](TcbTitulo& t) {
             // Only the last five characters are kept: "987654321" becomes "54321".
             t.SetNossoNumero("987654321");
             // Padded on the left: "12" becomes "00012".
             t.Cedente().SetCodigoCedente("12");
             // Padded on the left to four: "7" becomes "0007".
             t.Cedente().ContaBancaria().SetCodigoAgencia("7");
         },
         "0007" + P2 + "00012" + "23" + "2" + "54321", ""},
        // Hyphens: only the Xandrelo class takes them out.
        {"TXandreloBanco033", [](TcbTitulo& t) { t.SetNossoNumero("12-345"); }, base + "23" + "2" + "12345", ""},
        {"TBanco748", [](TcbTitulo& t) { t.SetNossoNumero("12-345"); }, "", "'-' is not a valid integer value"},
        {"TVantorimBanco033", [](TcbTitulo& t) { t.SetNossoNumero("12-345"); }, "",
         "'-' is not a valid integer value"},
        {"TBanco748", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("5A789"); }, "",
         "'A' is not a valid integer value"},
        // Bank 341's rule: modulo 10 of agency, account, carteira, nosso número.
        {"TBrevantaBanco341", {}, "1234" "98765" "001" "00012345", "", true},
        {"TLirvantoBanco341", [](TcbTitulo& t) { t.SetCarteira("109"); }, "1234" "98765" "109" "00012345", "", true},
    };
    // Each case builds a fresh title, so one case's edit never leaks into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.digits);
        auto t = sicredi_title("748");
        if (c.edit) c.edit(*t);
        if (!c.error.empty()) {
            // The failure is compared by its exception message; the conversion error names the
            // first character that is not a digit.
            EXPECT_EQ(message_of([&] { digito(c.cls, *t); }), c.error);
        } else {
            // Bank-341 cases use Modulo10 over agency, account, carteira padded to three and nosso
            // número padded to eight.
            EXPECT_EQ(digito(c.cls, *t), c.mod10 ? Modulo10(c.digits) : mod11(c.digits));
        }
    }
    // The payee-code rule differs from the engine's 748 rule (agency digit and account, current year).
    auto t = sicredi_title("748");
    // The engine's rule reads agency, agency digit padded to two, account, the clock's "07" and
    // "2" before the nosso número, unlike the family's payee-code rule.
    EXPECT_EQ(op<SigTitulo>("TcbBanco748", "CalcularDigitoNossoNumero")(*t),
              mod11("1234" "05" "98765" "07" "2" "12345"));
    // Both "0" and the empty text give the digit "0".
    EXPECT_EQ(mod11("0"), "0");
    EXPECT_EQ(mod11(""), "0");
    EXPECT_EQ(mod11("12345"), "5");
    EXPECT_EQ(mod11("123"), "6");
}

TEST_F(Sicredi, CalculaNossoNumeroUnicred) {
    // Built per class because only the unicred4 classes publish the four-text signature.
    const auto& four = [](const char* cls) { return op<SigUnicred4>(cls, "CalculaNossoNumeroUnicred"); };
    // Only TBancoHeldruna748 publishes the one-text signature.
    const auto& one = op<SigUnicred1>("TBancoHeldruna748", "CalculaNossoNumeroUnicred");
    struct Case {
        const char* cls;
        std::string numero;
        std::string nosso;  // without its digit
    };
    // With "123456" three classes keep the first five digits and TBancoTaldrimo748 the last five;
    // Dravomir keeps a short number unpadded while Taldrimo pads "12" to "00012".
    const Case cases[] = {
        {"TBancoDravomir748", "123456", "07" "2" "12345"},
        {"TBancoGorvaine748", "123456", "07" "2" "12345"},
        {"TBancoOstravel748", "123456", "07" "2" "12345"},
        {"TBancoTaldrimo748", "123456", "07" "2" "23456"},
        {"TBancoDravomir748", " 12\t", "07" "2" "12"},
        {"TBancoTaldrimo748", "12", "07" "2" "00012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.numero);
        // The outer spaces of " 0812" and "14 " are trimmed before the texts enter the digit, as
        // the expectation's "0812" "14" shows.
        const std::string got = four(c.cls)(c.numero, " 0812", "14 ", "40317");
        // The digit covers the three account texts followed by the built nosso número.
        EXPECT_EQ(got, c.nosso + mod11("0812" "14" "40317" + c.nosso));
    }
    // Nine characters: "07", "2", five digits and the check digit.
    EXPECT_EQ(four("TBancoDravomir748")("123456", "0812", "14", "40317").size(), 9u);
    // "12" stays two digits: 2 + 1 + 2 + 1 = 6.
    EXPECT_EQ(four("TBancoDravomir748")("12", "0812", "14", "40317").size(), 6u);
    // Only outer blanks are trimmed; an inner space reaches the integer conversion and raises.
    EXPECT_EQ(message_of([&] { four("TBancoDravomir748")("1 2", "0812", "14", "40317"); }),
              "' ' is not a valid integer value");
    // The one-text builder: the trimmed number and its digit.
    const std::pair<std::string, std::string> ones[] = {{"15", "159"}, {"", "0"}, {"0", "00"}, {" 12345 ", "123455"}};
    for (const auto& [in, out] : ones) EXPECT_EQ(one(in), out) << in;

    // The year changes at New Year.
    today(2007, 12, 31);
    const std::string before = four("TBancoTaldrimo748")("123", "0812", "14", "40317");
    today(2008, 1, 1);
    const std::string after = four("TBancoTaldrimo748")("123", "0812", "14", "40317");
    // The first eight characters are the two-digit year, "2" and the five-digit number.
    EXPECT_EQ(before.substr(0, 8), "07" "2" "00123");
    EXPECT_EQ(after.substr(0, 8), "08" "2" "00123");
    EXPECT_NE(before, after);
}

TEST_F(Sicredi, FreeFields) {
    struct Case {
        const char* cls;
        std::function<void(TcbTitulo&)> edit;
        std::function<std::string()> expected;  // built from the constants
    };
    const std::string ced = "56789";
    const std::string ag = "1234";
    // The built nosso número of a class with its fixed account texts (year 2007).
    const auto unicred = [](const s::ContaFixa& k, const std::string& n5) {
        const std::string nosso = "07" "2" + n5;
        return nosso + mod11(std::string(k.agencia_nn) + std::string(k.posto_nn) + std::string(k.cedente_nn) + nosso);
    };
    // Appends agency, posto, payee code and "10" to the body, then its base-9 modulo-11 digit over
    // all of it.
    const auto closed = [&](std::string body, std::string_view posto) {
        body += ag + std::string(posto) + ced + "10";
        return body + mod11(body);
    };
    // The plain layout: "31", the stored nosso número and the class's own digit, closed with the
    // shared posto digit.
    const auto sicredi = [&](const char* cls, const std::string& nosso) {
        auto t = sicredi_title("748");
        t->SetNossoNumero(nosso);
        return closed("31" + nosso + digito(cls, *t), s::kPostoDigito);
    };
    // Unicred rows start with "1" and the first carteira character if any ("31" gives "3", empty
    // adds nothing); Ostravel uses Gorvaine's fixed texts, and Taldrimo starts "3" and keeps the
    // stored nosso número.
    const Case cases[] = {
        {"TBanco748", [](TcbTitulo& t) { t.SetNossoNumero("07212345"); }, [&] { return sicredi("TBanco748", "07212345"); }},
        {"TJorvellaBanco409", [](TcbTitulo& t) { t.SetNossoNumero("07212345"); },
         [&] { return sicredi("TJorvellaBanco409", "07212345"); }},
        {"TBanco748", [](TcbTitulo& t) { t.SetNossoNumero("072123456"); }, [&] { return sicredi("TBanco748", "072123456"); }},
        // Santander layout: payee code to 7, nosso número to 13, "0", "101", whatever the carteira.
        {"TVantorimBanco033",
         [](TcbTitulo& t) {
             // Seven digits fit the payee field as they stand.
             t.Cedente().SetCodigoCedente("7654321");
             // Padded to thirteen: ten zeros then "123".
             t.SetNossoNumero("123");
             // Ignored: the field ends "0" "101" whatever the carteira.
             t.SetCarteira("ABC");
         },
         [] { return std::string("9" "7654321" "0000000000" "123" "0" "101"); }},
        {"TBrevantaBanco341", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("ABCDEFGH7654321"); },
         [] { return std::string("9" "7654321" "00000000" "12345" "0" "101"); }},
        {"TLirvantoBanco341", [](TcbTitulo& t) { t.SetCarteira("9"); },
         [] { return std::string("9" "0056789" "00000000" "12345" "0" "101"); }},
        // Characters 6 to 12 of the payee code, "104".
        {"TXandreloBanco033", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("ABCDE1234567"); },
         [] { return std::string("9" "1234567" "00000000" "12345" "0" "104"); }},
        {"TXandreloBanco033", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("ABCDE"); },
         [] { return std::string("9" "0000000" "00000000" "12345" "0" "104"); }},
        // Characters, not bytes.
        {"TXandreloBanco033", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("ÁÉÍÓÚ1234567"); },
         [] { return std::string("9" "1234567" "00000000" "12345" "0" "104"); }},
        // Unicred layouts: NumeroDocumento through the class's builder, its fixed account texts.
        {"TBancoDravomir748", [](TcbTitulo& t) { t.SetCarteira("1"); },
         [&] { return closed("1" "1" + unicred(s::kContaDravomir, "54321"), s::kContaDravomir.posto_campo_livre); }},
        {"TBancoDravomir748", [](TcbTitulo& t) { t.SetNumeroDocumento("12"); },
         [&] { return closed("1" "1" + unicred(s::kContaDravomir, "12"), s::kContaDravomir.posto_campo_livre); }},
        {"TBancoGorvaine748", [](TcbTitulo& t) { t.SetCarteira("31"); },
         [&] { return closed("1" "3" + unicred(s::kContaGorvaine, "54321"), s::kContaGorvaine.posto_campo_livre); }},
        {"TBancoOstravel748", [](TcbTitulo& t) { t.SetCarteira("31"); },
         [&] { return closed("1" "3" + unicred(s::kContaGorvaine, "54321"), s::kContaGorvaine.posto_campo_livre); }},
        {"TBancoGorvaine748", [](TcbTitulo& t) { t.SetCarteira(""); },
         [&] { return closed("1" + unicred(s::kContaGorvaine, "54321"), s::kContaGorvaine.posto_campo_livre); }},
        {"TBancoTaldrimo748", [](TcbTitulo& t) { t.SetNossoNumero("072123456"); t.SetCarteira("12"); },
         [&] { return closed("3" "1" "072123456", s::kContaTaldrimo.posto_campo_livre); }},
        // Heldruna: agency, payee code to 10, built nosso número to 11, no check digit.
        {"TBancoHeldruna748",
         [](TcbTitulo& t) {
             // Padded to "0007".
             t.Cedente().ContaBancaria().SetCodigoAgencia("7");
             // Padded to ten: "0000000012".
             t.Cedente().SetCodigoCedente("12");
             // Built by the one-text rule as "159", then padded to eleven.
             t.SetNumeroDocumento("15");
         },
         [] { return std::string("0007" "0000000012" "00000000159"); }},
        {"TBancoHeldruna748", [](TcbTitulo& t) { t.SetNumeroDocumento(""); },
         [] { return std::string("1234" "0000056789" "00000000000"); }},
        {"TBancoHeldruna748", [](TcbTitulo& t) { t.Cedente().SetCodigoCedente("ÇÃO12345678"); },
         [] { return "1234" "ÃO12345678" "00000" "54321" + mod11("54321"); }},
        {"TBancoHeldruna748",
         [](TcbTitulo& t) {
             // Built with its digit to thirteen characters, so only the last eleven are kept.
             t.SetNumeroDocumento("987654321012");
             // Trimmed to twelve characters, then the last ten, "3456789012", are kept;
             // "ÇÃO12345678" likewise keeps "ÃO12345678".
             t.Cedente().SetCodigoCedente(" 123456789012 ");
         },
         [] {
             const std::string built = "987654321012" + mod11("987654321012");
             // Keeps the trailing eleven characters of the built text.
             return "1234" "3456789012" + built.substr(built.size() - 11);
         }},
    };
    for (const Case& c : cases) {
        auto t = sicredi_title("748");
        // Called without a check, so every row must supply an edit.
        c.edit(*t);
        // Traced after the edit so a failure shows the edited nosso número and carteira.
        SCOPED_TRACE(std::string(c.cls) + " " + t->NossoNumero() + " " + t->Carteira());
        const std::string got = campo(c.cls, *t);
        EXPECT_EQ(got, c.expected());
    }
    auto t = sicredi_title("748");
    t->SetNossoNumero("07212345");
    // An eight-digit stored nosso número gives 25 characters.
    EXPECT_EQ(campo("TBanco748", *t).size(), 25u);
    t->SetNossoNumero("072123456");
    // One more stored digit gives one more character of the field.
    EXPECT_EQ(campo("TBanco748", *t).size(), 26u);
    EXPECT_EQ(campo("TBanco748", *t).substr(0, 2), "31");
    t->SetNumeroDocumento("12");
    // The unpadded two-digit number gives 22 characters.
    EXPECT_EQ(campo("TBancoDravomir748", *t).size(), 22u);
    t->SetNumeroDocumento("54321");
    t->SetCarteira("");
    // An empty carteira drops one prefix character, giving 24.
    EXPECT_EQ(campo("TBancoGorvaine748", *t).size(), 24u);
    // A letter in the carteira or in the stored nosso número is the conversion error.
    t->SetCarteira("A");
    // Each Unicred class converts the carteira and stops on the letter.
    for (const char* cls : {"TBancoDravomir748", "TBancoGorvaine748", "TBancoOstravel748", "TBancoTaldrimo748"}) {
        EXPECT_EQ(message_of([&] { campo(cls, *t); }), "'A' is not a valid integer value") << cls;
    }
    t->SetNossoNumero("0721234X");
    // TBanco748 converts the stored nosso número and stops at the 'X'.
    EXPECT_EQ(message_of([&] { campo("TBanco748", *t); }), "'X' is not a valid integer value");
    // Gorvaine and Ostravel are the same in every operation.
    for (const char* n : {"1", "123456", "99"}) {
        auto g = sicredi_title("748");
        g->SetNumeroDocumento(n);
        EXPECT_EQ(campo("TBancoGorvaine748", *g), campo("TBancoOstravel748", *g));
        EXPECT_EQ(digito("TBancoGorvaine748", *g), digito("TBancoOstravel748", *g));
        const SicrediBoleto a = sicredi_boleto("TBancoGorvaine748", *g);
        const SicrediBoleto b = sicredi_boleto("TBancoOstravel748", *g);
        // All four boleto texts compared at once.
        EXPECT_EQ(std::tie(a.agencia, a.nosso, a.carteira, a.especie), std::tie(b.agencia, b.nosso, b.carteira, b.especie));
    }
}

TEST_F(Sicredi, BoletoTexts) {
    struct Case {
        const char* cls;
        const char* bank;
        const char* model;
        TEspecieDocumento especie;
        const char* abbreviation;
        std::function<std::string(const TcbTitulo&)> digit;
    };
    // The engine's own 748 digit, which the engine's model's lookup gives the boleto.
    const auto engine748 = [](const TcbTitulo& t) { return op<SigTitulo>("TcbBanco748", "CalcularDigitoNossoNumero")(t); };
    // A class's own digit, for rows whose model's lookup reaches that class.
    const auto own = [](const char* cls) { return [cls](const TcbTitulo& t) { return digito(cls, t); }; };
    const Case cases[] = {
        // The model's lookup gives the digit: the engine's 748 rule for the engine's model.
        {"TBanco748", "748", "", edDuplicataMercantil, "DM", engine748},
        {"TJorvellaBanco409", "748", "", edDuplicataServico, "DS", engine748},
        {"TBancoHeldruna748", "748", "", edDuplicataServico, "DSI", engine748},
        {"TBancoDravomir748", "748", "", edDuplicataMercantil, "DMI", engine748},
        {"TBancoTaldrimo748", "748", "", edRecibo, "RC", engine748},
        {"TBancoGorvaine748", "748", "", edCheque, "", engine748},
        // A bank-409 title takes the engine's 409 rule.
        {"TJorvellaBanco409", "409", "", edNotaPromissoria, "NP",
         [](const TcbTitulo& t) { return op<SigTitulo>("TcbBanco409", "CalcularDigitoNossoNumero")(t); }},
        // Copies whose prefix finds the class itself.
        {"TBrevantaBanco341", "341", "BrevantaCobranca", edDuplicataMercantil, "DM", own("TBrevantaBanco341")},
        {"TLirvantoBanco341", "341", "LirvantoCobranca", edDuplicataRural, "DR", own("TLirvantoBanco341")},
        {"TXandreloBanco033", "033", "XandreloCobranca", edNotaSeguro, "NS", own("TXandreloBanco033")},
        // DorvessaCobranca finds no class for 033: the class's own rule; for 748 it finds TBanco748.
        {"TVantorimBanco033", "033", "DorvessaCobranca", edOutros, "OS", own("TVantorimBanco033")},
        {"TVantorimBanco033", "748", "DorvessaCobranca", edOutros, "OS", own("TBanco748")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.bank);
        auto t = sicredi_title(c.bank, c.model);
        // The stored "99" never shows: the text takes the clock's "07", "2" and the last five
        // digits.
        t->SetNossoNumero("9912345");
        t->SetCarteira("7");
        t->SetEspecieDocumento(c.especie);
        const SicrediBoleto b = sicredi_boleto(c.cls, *t);
        // Agency, agency digit padded to two, then payee code.
        EXPECT_EQ(b.agencia, "1234.05/56789");
        EXPECT_EQ(b.nosso, "07/212345-" + c.digit(*t));
        // Carteira right-aligned in three characters.
        EXPECT_EQ(b.carteira, "  7");
        // The abbreviation follows the class and species; a cheque on Gorvaine gives an empty
        // text.
        EXPECT_EQ(b.especie, c.abbreviation);
    }
    // Only a title of the class's own bank takes the class's digit: for any
    // other the model's lookup runs, and DorvessaCobranca has no class for 237.
    for (const char* bank : {"237", "1"}) {
        SCOPED_TRACE(bank);
        // Titles of banks 237 and 1 are looked up through DorvessaCobranca, which finds no class
        // for them.
        auto t = sicredi_title(bank, "DorvessaCobranca");
        try {
            sicredi_boleto("TVantorimBanco033", *t);
            ADD_FAILURE() << "a boleto for a title of bank " << bank;
        } catch (const Exception& e) {
            // The bank code is padded to three in the message: "1" appears as "001".
            EXPECT_EQ(e.Message(), Format("Os boletos para o banco %s não estão disponíveis",
                                          {Formatar(bank, 3, false, '0')}));
        }
    }
    // TBanco748's boleto digit can differ from its own rule's.
    bool differs = false;
    // Tries up to twenty nosso números for one where the boleto's engine-rule digit differs from
    // the class's payee-code digit.
    for (int n = 0; n < 20 && !differs; ++n) {
        auto t = sicredi_title("748");
        t->SetNossoNumero(std::to_string(10000 + n));
        differs = sicredi_boleto("TBanco748", *t).nosso.back() != digito("TBanco748", *t).back();
    }
    EXPECT_TRUE(differs);
    // A lookup that finds nothing raises after the first text; the others stay as they were.
    auto t = sicredi_title("748", "BrevantaCobranca");
    SicrediBoleto b;
    EXPECT_EQ(message_of([&] {
                  op<billing::SigFormatarBoleto>("TBrevantaBanco341", "FormatarBoleto")(*t, b.agencia, b.nosso, b.carteira, b.especie);
              }),
              "Os boletos para o banco 748 não estão disponíveis");
    // The agency text is written before the lookup raises.
    EXPECT_EQ(b.agencia, "1234.05/56789");
    // The other three keep their "?".
    EXPECT_EQ(std::tie(b.nosso, b.carteira, b.especie), std::make_tuple("?", "?", "?"));
}

TEST_F(Sicredi, BoletoYearComesFromTheClockOnBothSidesOfNewYear) {
    auto t = sicredi_title("748");
    // A document year of 2020, so neither text nor digit can take it from the clock.
    t->SetDataDocumento(EncodeDate(2020, 3, 3));
    for (const char* cls : {"TBanco748", "TVantorimBanco033", "TBancoDravomir748"}) {
        today(2024, 12, 31);
        const std::string before = sicredi_boleto(cls, *t).nosso;
        // Taken before the clock change and compared after it below.
        const std::string digit_before = digito(cls, *t);
        today(2025, 1, 1);
        const std::string after = sicredi_boleto(cls, *t).nosso;
        // The boleto's year is the clock's, not the document's.
        EXPECT_EQ(before.substr(0, 3), "24/") << cls;
        EXPECT_EQ(after.substr(0, 3), "25/") << cls;
        // The check digit of the payee-code rule reads the document's year only.
        EXPECT_EQ(digito(cls, *t), digit_before) << cls;
    }
}

// ------------------------------------------------------------ remittances

struct Written {
    // Everything the list held when the operation returned or raised.
    std::vector<std::string> lines;
    // message_of's text, "(no exception)" when nothing was raised.
    std::string error;
    // Stays false when the operation raises.
    bool result = false;
};

Written remessa(const std::string& cls, TcbCobranca& batch) {
    TStringList list;
    Written w;
    // The list is copied out below even after an exception, so tests see the lines written before
    // a refusal.
    w.error = message_of([&] { w.result = op<billing::SigGerarRemessa>(cls, "GerarRemessa")(batch, list); });
    for (int i = 0; i < list.Count(); ++i) w.lines.push_back(list[i]);
    return w;
}

// Clears the batch, then adds n titles with nosso números 100, 101, … and amounts of 1000 + i
// cents.
void fill(TcbCobranca& batch, const std::string& bank, const std::string& model, int n) {
    batch.Titulos.Clear();
    for (int i = 0; i < n; ++i) {
        auto t = sicredi_title(bank, model);
        t->SetNossoNumero(std::to_string(100 + i));
        t->SetValorDocumento(Currency::FromCents(1000 + i));
        // Ownership of each title passes to the batch's list.
        batch.Titulos.Add(t.release());
    }
}

TEST_F(Sicredi, EveryClassWritesTheSicrediLayoutUnderItsCode) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        TcbCobranca batch;
        batch.LayoutArquivo = laCNAB400;
        // Five titles give seven lines: header, five details, trailer.
        fill(batch, c.code, c.model, 5);
        const Written w = remessa(c.name, batch);
        ASSERT_EQ(w.error, "(no exception)");
        EXPECT_TRUE(w.result);
        ASSERT_EQ(w.lines.size(), 7u);
        for (std::size_t i = 0; i < w.lines.size(); ++i) {
            ASSERT_EQ(w.lines[i].size(), 400u) << i;
            // Positions 395-400 hold the sequence number, "000001" on the header.
            EXPECT_EQ(w.lines[i].substr(394), Formatar(std::to_string(i + 1), 6, false, '0'));
            // Record type: "0" header, "9" trailer, "1" for each detail.
            EXPECT_EQ(w.lines[i][0], i == 0 ? '0' : i + 1 == w.lines.size() ? '9' : '1');
        }
        EXPECT_EQ(w.lines[0].substr(0, 19), "01REMESSA01COBRANCA");
        // The header carries the class's own bank code, not 748 for every class.
        EXPECT_EQ(w.lines[0].substr(76, 3), c.code);
        EXPECT_EQ(w.lines[0].substr(79, 15), "BANSICREDI     ");
        // Each detail carries the code at positions 140-142.
        for (std::size_t i = 1; i + 1 < w.lines.size(); ++i) EXPECT_EQ(w.lines[i].substr(139, 3), c.code);

        // Another layout writes nothing.
        batch.LayoutArquivo = laCNAB240;
        const Written none = remessa(c.name, batch);
        EXPECT_EQ(none.error, "(no exception)");
        EXPECT_TRUE(none.lines.empty());
    }
}

TEST_F(Sicredi, RemittanceRefusals) {
    struct Case {
        const char* cls;
        const char* model;   // of the batch's titles
        const char* bank;    // of the first titles
        // That title is switched to bank 748 after fill; rows without one use a foreign bank for
        // every title.
        int foreign_at;      // index of a title of bank 748 (-1: none)
        std::string error;
        // Header plus the titles before the refused one; a class-cast error stops before the
        // header, leaving none.
        std::size_t lines;   // left in the list
    };
    const Case cases[] = {
        {"TVantorimBanco033", "DorvessaCobranca", "033", 2, "Titulo não pertence ao banco 033 - SANTANDER", 3},
        {"TXandreloBanco033", "XandreloCobranca", "033", 1, "Titulo não pertence ao banco 033 - SANTANDER", 2},
        {"TLirvantoBanco341", "LirvantoCobranca", "341", 3, "Titulo não pertence ao banco 341 - ITAU", 4},
        {"TJorvellaBanco409", "", "748", -1, "Titulo não pertence ao banco 409 - SICREDI", 1},
        {"TBancoDravomir748", "", "409", -1, "Titulo não pertence ao banco 748 - SICREDI", 1},
        // A title of another model is the class-cast error.
        {"TBrevantaBanco341", "", "341", -1, "Invalid class typecast", 0},
        {"TBanco748", "BrevantaCobranca", "748", -1, "Invalid class typecast", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        TcbCobranca batch;
        batch.LayoutArquivo = laCNAB400;
        fill(batch, c.bank, c.model, 4);
        // Taken back through the batch's model, since the title list holds objects of that model.
        if (c.foreign_at >= 0) {
            GetTitulo(profile(c.model), batch.Titulos, c.foreign_at).Cedente().ContaBancaria().Banco().SetCodigo("748");
        }
        const Written w = remessa(c.cls, batch);
        EXPECT_EQ(w.error, c.error);
        EXPECT_EQ(w.lines.size(), c.lines);
        for (const std::string& l : w.lines) EXPECT_EQ(l.size(), 400u);
    }
    // An amount wider than its field is refused, not written.
    TcbCobranca batch;
    batch.LayoutArquivo = laCNAB400;
    fill(batch, "748", "", 2);
    // An amount too wide for its field on the second title.
    GetTitulo(batch.Titulos, 1).SetValorDocumento(Currency::FromCents(10000000000000LL));
    const Written w = remessa("TBancoTaldrimo748", batch);
    EXPECT_NE(w.error, "(no exception)");
    // The check requires the text "101" in the message.
    EXPECT_NE(w.error.find("101"), std::string::npos) << w.error;
    // Header and first title were written before the refusal.
    EXPECT_EQ(w.lines.size(), 2u);
}

// ---------------------------------------------------------------- returns

class SicrediReturns : public Sicredi {
protected:
    static void SetUpTestSuite() {
        // Named by process id, so concurrent runs of the suite get separate directories.
        dir_ = fs::temp_directory_path() / ("sicredi_returns_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The generator writes full_748.ret and full_748.json into the directory; every return
        // test reads them.
        const Outcome made = run("/usr/bin/python3 " + std::string(TAMBLERO_SOURCE_DIR) + "/tests/cnab400_returns.py " +
                                 dir_.string());
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // Removes the generated and patched files together.
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    // The generated 748 return with `code` at header positions 77-79, written to a file of its own.
    static std::string with_code(const std::string& code) {
        std::string bytes = test_support::read_file((dir_ / "full_748.ret").string());
        // Offset 76 is header position 77; the three characters become the given code.
        bytes.replace(76, 3, code);
        const std::string path = (dir_ / ("as_" + code + ".ret")).string();
        // Binary, so the generated line endings are written unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The generator's expected batch, with the file name and each title's bank code changed to
    // match the patched file.
    static json expected(const std::string& code, const std::string& path) {
        std::ifstream in(dir_ / "full_748.json");
        json j = json::parse(in)["batch"];
        j["NomeArquivoRetorno"] = path;
        for (json& t : j["Titulos"]) t["Cedente"]["ContaBancaria"]["Banco"]["Codigo"] = code;
        return j;
    }
    // Shared by the suite's static helpers; set once in SetUpTestSuite.
    static inline fs::path dir_;
};

TEST_F(SicrediReturns, EveryClassReadsTheGeneratedReturnWithItsCode) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        const std::string path = with_code(c.code);
        const std::string bytes = test_support::read_file(path);
        // The operation takes the file's lines, not its path.
        const std::vector<std::string_view> lines = billing::split_lines(bytes);
        TcbCobranca batch;
        batch.NomeArquivoRetorno = path;
        ASSERT_EQ(message_of([&] { op<billing::SigLerRetorno>(c.name, "LerRetorno")(batch, lines); }),
                  "(no exception)");
        const json got = billing::cobranca_to_json(batch);
        const json want = expected(c.code, path);
        // On failure the JSON diff shows only the fields that differ.
        EXPECT_EQ(got, want) << json::diff(want, got).dump(1);
        // The titles are objects of the class's model.
        ASSERT_GT(batch.Titulos.Count(), 0);
        // Compared by address: the title's profile must be the very model the class uses.
        EXPECT_EQ(&GetTitulo(profile(c.model), batch.Titulos, 0).Profile(), &profile(c.model));

        // billing-tool reads it through the class too.
        const Outcome tool_read = run(tool() + " retorno --class " + c.name + " " + path);
        ASSERT_EQ(tool_read.status, 0) << tool_read.output;
        EXPECT_EQ(json::parse(tool_read.output), want);
    }
}

TEST_F(SicrediReturns, AReturnOfAnotherBankIsRefused) {
    struct Case {
        const char* cls;
        const char* file_code;
    };
    const Case cases[] = {
        {"TBrevantaBanco341", "748"}, {"TJorvellaBanco409", "748"}, {"TVantorimBanco033", "341"},
        {"TBanco748", "033"},         {"TBancoHeldruna748", "409"}, {"TXandreloBanco033", "748"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // Dereferenced unchecked; every class in the cases must appear in kClasses.
        const ClassCase& k = *std::find_if(std::begin(kClasses), std::end(kClasses),
                                           [&](const ClassCase& x) { return std::string(x.name) == c.cls; });
        const std::string message =
            std::string("Este não é um retorno de cobrança do banco ") + k.code + " - " + k.bank_name;
        const std::string path = with_code(c.file_code);
        const std::string bytes = test_support::read_file(path);
        const std::vector<std::string_view> lines = billing::split_lines(bytes);
        TcbCobranca batch;
        // One title is present beforehand so the count check below shows the read clears the
        // batch.
        fill(batch, k.code, k.model, 1);
        EXPECT_EQ(message_of([&] { op<billing::SigLerRetorno>(c.cls, "LerRetorno")(batch, lines); }), message);
        EXPECT_EQ(batch.Titulos.Count(), 0);  // cleared before the header is tested
        const Outcome r = run(tool() + " retorno --class " + c.cls + " " + path);
        EXPECT_NE(r.status, 0);
        // The tool prints the same message after its own prefix and exits non-zero.
        EXPECT_EQ(r.output, "billing-tool: " + message + "\n");
    }
    // A class name with no registration must make the tool fail.
    const Outcome unknown = run(tool() + " retorno --class TNadaBanco748 " + with_code("748"));
    EXPECT_NE(unknown.status, 0);
}

TEST(SicrediTool, ClassesListsTheFamilyWithItsUnits) {
    const Outcome r = run(tool() + " classes");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const ClassCase& c : kClasses) {
        // Each class must appear as a tab-separated "class", name and unit line.
        EXPECT_NE(r.output.find(std::string("class\t") + c.name + "\t" + c.unit + "\t"), std::string::npos) << c.name;
    }
}

// ------------------------------------------------------------ the oracle

// Random titles through every class; tests/oracles/sicredi_fields.py
// recomputes each check digit, nosso número and free field from the layouts.
TEST_F(Sicredi, RandomFreeFieldsAgreeWithTheOracle) {
    // A fixed seed makes the 33,000 records identical on every run.
    std::mt19937 rng(20261211);
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char('0' + rng() % 10);
        return s;
    };
    // Named by process id so concurrent runs do not share the file.
    const fs::path in = fs::temp_directory_path() / ("sicredi_fields_" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream out(in);
    // The first line holds the constants; each class entry below adds its fixed account texts.
    json constants = {{"posto_digito", s::kPostoDigito}};
    for (const ClassCase& c : kClasses) {
        // Every class in the table must have a constants row.
        const s::SicrediClass* row = s::find_sicredi_class(c.name);
        ASSERT_NE(row, nullptr);
        constants[c.name] = {{"posto", row->conta->posto_campo_livre},
                             {"agencia", row->conta->agencia_nn},
                             {"posto_nn", row->conta->posto_nn},
                             {"cedente", row->conta->cedente_nn}};
    }
    // The oracle reads this constants line before the record lines.
    out << constants.dump() << "\n";
    // Three thousand rounds over eleven classes.
    for (int i = 0; i < 3000; ++i) {
        for (const ClassCase& c : kClasses) {
            auto t = sicredi_title(c.code);
            const std::string name = c.name;
            const bool taldrimo = name == "TBancoTaldrimo748";
            // Four-digit agency and five-digit account for every class.
            t->Cedente().ContaBancaria().SetCodigoAgencia(digits(4));
            t->Cedente().ContaBancaria().SetNumeroConta(digits(5));
            const bool santander = name.find("Banco033") != std::string::npos || name.find("Banco341") != std::string::npos;
            // Payee code lengths: twelve for Xandrelo, seven for the 033 and 341 classes, five for
            // the rest.
            t->Cedente().SetCodigoCedente(digits(name == "TXandreloBanco033" ? 12 : santander ? 7 : 5));
            // Nine digits for Taldrimo, thirteen for the 033 and 341 classes, eight otherwise.
            t->SetNossoNumero(digits(taldrimo ? 9 : santander ? 13 : 8));
            t->SetCarteira(digits(name == "TBrevantaBanco341" || name == "TLirvantoBanco341" ? 3 : 1));
            // Heldruna's number gets ten digits; the others get five.
            t->SetNumeroDocumento(digits(name == "TBancoHeldruna748" ? 10 : 5));
            // Years 1990 to 2029 and days 1 to 28, so every date exists.
            t->SetDataDocumento(EncodeDate(1990 + int(rng() % 40), 1 + int(rng() % 12), 1 + int(rng() % 28)));
            const std::string field = campo(c.name, *t);
            // With these lengths every class's field is 25 digits long.
            EXPECT_EQ(field.size(), 25u) << c.name;
            EXPECT_EQ(field.find_first_not_of("0123456789"), std::string::npos) << c.name;
            out << json{{"class", c.name},
                        {"agencia", t->Cedente().ContaBancaria().CodigoAgencia()},
                        {"conta", t->Cedente().ContaBancaria().NumeroConta()},
                        {"cedente", t->Cedente().CodigoCedente()},
                        {"nosso", t->NossoNumero()},
                        {"carteira", t->Carteira()},
                        {"numero", t->NumeroDocumento()},
                        {"ano_documento", FormatDateTime("yy", t->DataDocumento())},
                        {"ano", "07"},
                        {"digito", digito(c.name, *t)},
                        {"campo", field}}
                       .dump()
                << "\n";
        }
    }
    // Closed before the oracle runs so it reads every line.
    out.close();
    // A non-zero status, with its output, shows where the oracle disagreed.
    const Outcome r = run("/usr/bin/python3 " + billing_test::oracle("sicredi_fields.py") + " " + in.string());
    EXPECT_EQ(r.status, 0) << r.output;
    // Reached even when the oracle fails, since that is an EXPECT.
    fs::remove(in);
}

}  // namespace
