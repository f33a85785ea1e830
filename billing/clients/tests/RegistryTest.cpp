// The bank table, the registration of the plug-in classes and the two lookups
// of the model with their four distinct errors.

#include "billing/clients/Startup.h"
#include "billing/Startup.h"
#include "billing/cbBancos.h"
#include "billing/cbCobranca.h"
#include "billing/cbPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>

namespace {

class Registry : public ::testing::Test {
protected:
    // Runs the engine start-up before each test so the bank table and the plug-in classes are
    // registered before any lookup.
    void SetUp() override { billing::unit_startup(); }
};

// Returns the Message of an Exception thrown by f, or "(no exception)" when f returns normally, so
// a missing throw shows up as a mismatch in EXPECT_EQ. Exceptions of other types propagate.
std::string registry_message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

TEST_F(Registry, BankTableIsComplete) {
    const std::set<std::string> expected = {"001", "021", "033", "038", "104", "151", "237", "244",
                                            "275", "291", "320", "341", "347", "353", "356", "389",
                                            "394", "399", "409", "422", "479", "745", "748", "999"};
    std::set<std::string> codes;
    // previous starts empty, so the first code always compares greater. Each later code must be
    // strictly greater, which rules out both duplicates and disorder.
    std::string previous;
    for (const billing::BankRow& row : billing::bank_table()) {
        SCOPED_TRACE(row.code);
        EXPECT_TRUE(codes.insert(std::string(row.code)).second) << "duplicate";
        EXPECT_GT(std::string(row.code), previous) << "out of order";
        previous = row.code;
        // Plug-in class names are always "TcbBanco" followed by the three-character code, which is
        // how a code leads to its class.
        EXPECT_EQ(row.class_name, "TcbBanco" + std::string(row.code));
        const TClass cls = GetClass(row.class_name);
        EXPECT_EQ(cls->ClassName(), row.class_name);
        EXPECT_TRUE(cls->InheritsFrom(TPersistent::StaticClass()));
        EXPECT_FALSE(row.name.empty());
        // Every plug-in publishes the boleto operations with their signatures.
        EXPECT_NE(billing::find_operation<billing::SigTitulo>(cls, "CalcularDigitoNossoNumero"), nullptr);
        EXPECT_NE(billing::find_operation<billing::SigTitulo>(cls, "GetCampoLivreCodigoBarra"), nullptr);
        EXPECT_NE(billing::find_operation<billing::SigFormatarBoleto>(cls, "FormatarBoleto"), nullptr);
        auto name = billing::find_operation<billing::SigGetNomeBanco>(cls, "GetNomeBanco");
        ASSERT_NE(name, nullptr);
        // The name a plug-in reports must equal the name stored in the table row.
        EXPECT_EQ((*name)(), row.name);
        EXPECT_EQ(GetClass(row.class_name), cls);
        // An instance can be created around a call; the operations use none.
        std::unique_ptr<TObject> instance(cls->Create());
        EXPECT_EQ(instance->ClassType(), cls);
    }
    // Besides order and uniqueness, the table must hold exactly these codes, none missing and none
    // extra.
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(billing::bank_row("748").unit, "cbcob748");
}

TEST_F(Registry, NamesAreLookedUpByCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "BANCO DO BRASIL"},     {"104", "Caixa Econ. Federal"}, {"341", "Banco Itaú S.A."},
        {"356", "BANCO REAL           "}, {"999", "TOLVARENA"},        {"748", "SICREDI"},
    };
    for (auto [code, name] : cases) {
        TcbBanco b;
        // The name lookup uses the normalised code, so "1" finds bank 001.
        b.SetCodigo(code);
        EXPECT_EQ(b.Nome(), name);
    }
    TcbBanco real;
    real.SetCodigo("356");
    // The stored name keeps its trailing spaces, 21 characters in all, so nothing trims it on the
    // way out.
    EXPECT_EQ(real.Nome().size(), 21u);
}

TEST_F(Registry, ClassNamesIgnoreAsciiCase) {
    // Class lookup ignores ASCII case. The operation lookup below also matches "getimagem" against
    // GetImagem.
    EXPECT_EQ(GetClass("TCBBANCO001"), GetClass("TcbBanco001"));
    ASSERT_NE(GetClass("tcbbanco748"), nullptr);
    auto img = billing::find_operation<billing::SigGetImagem>(GetClass("tcbbanco748"), "getimagem");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ((*img)(), 19);
    // MethodAddress on bank 001 finds no GetImagem, which only 748 publishes.
    EXPECT_EQ(GetClass("TcbBanco001")->MethodAddress("GetImagem"), nullptr);
}

// Plug-in classes of a test: one with a name only, one with nothing, one whose
// check-digit operation has another signature (which counts as not published).
class TestPlugin : public TPersistent {
public:
    static TClass NameOnly() {
        // Each description is built once in a function-local static and keeps one address across
        // calls, which registration and GetClass comparisons need. The unary plus turns the
        // capture-free lambda into a plain function pointer.
        static const TClassInfo info = core::ClassBuilder<TestPlugin, TPersistent>("TcbBanco555")
                                           .Operation("GetNomeBanco", +[]() -> std::string { return "TEST BANK"; })
                                           .Build();
        return &info;
    }
    static TClass Nothing() {
        static const TClassInfo info = core::ClassBuilder<TestPlugin, TPersistent>("TcbBanco556").Build();
        return &info;
    }
    static TClass WrongSignature() {
        static const TClassInfo info =
            core::ClassBuilder<TestPlugin, TPersistent>("TcbBanco557")
                .Operation("CalcularDigitoNossoNumero", +[]() -> std::string { return "x"; })
                .Build();
        return &info;
    }
    // Under a code no client class of billing/clients takes.
    static TClass Client746() {
        // The "TBanco" prefix is the one a client copy's lookup uses, as the last test shows; 746
        // is absent from the engine table.
        static const TClassInfo info =
            core::ClassBuilder<TestPlugin, TPersistent>("TBanco746")
                .Operation("GetNomeBanco", +[]() -> std::string { return "SICREDI (client)"; })
                .Operation("CalcularDigitoNossoNumero",
                           +[](const TcbTitulo& x) -> std::string { return "d" + x.NossoNumero(); })
                .Build();
        return &info;
    }
};

TEST_F(Registry, FourLookupErrors) {
    // These three classes give a code with a name but no digit operation, one with nothing, and
    // one whose digit operation has the wrong signature.
    RegisterClasses({TestPlugin::NameOnly(), TestPlugin::Nothing(), TestPlugin::WrongSignature()});

    TcbBanco missing;
    missing.SetCodigo("002");
    EXPECT_EQ(registry_message_of([&] { (void)missing.Nome(); }), "O banco 002 não está disponível");
    TcbBanco empty;
    // A default banco holds an empty code, yet the message shows it as "000".
    EXPECT_EQ(registry_message_of([&] { (void)empty.Nome(); }), "O banco 000 não está disponível");
    TcbBanco nameless;
    nameless.SetCodigo("556");
    // The class for 556 exists but publishes no GetNomeBanco, which gives the name-specific
    // message rather than the unknown-bank one.
    EXPECT_EQ(registry_message_of([&] { (void)nameless.Nome(); }), "O nome do banco 556 não está disponível");

    // The title's boleto operations look up the plug-in through the payee's bank code. A default
    // title therefore reports bank 000.
    TcbTitulo t;
    EXPECT_EQ(registry_message_of([&] { (void)t.DigitoNossoNumero(); }),
              "Os boletos para o banco 000 não estão disponíveis");
    t.Cedente().ContaBancaria().Banco().SetCodigo("2");
    EXPECT_EQ(registry_message_of([&] { (void)t.DigitoNossoNumero(); }),
              "Os boletos para o banco 002 não estão disponíveis");
    t.Cedente().ContaBancaria().Banco().SetCodigo("555");
    // 555 has a class with a name but no digit operation, which gives the digit-specific message.
    EXPECT_EQ(registry_message_of([&] { (void)t.DigitoNossoNumero(); }),
              "O cálculo do dígito do nosso número para o banco 555 não está disponível");
    t.Cedente().ContaBancaria().Banco().SetCodigo("557");
    // A digit operation taking no arguments does not match SigTitulo, so 557 reports the same
    // message as a class lacking the operation.
    EXPECT_EQ(registry_message_of([&] { (void)t.DigitoNossoNumero(); }),
              "O cálculo do dígito do nosso número para o banco 557 não está disponível");

    // The title's own bank code is what counts, not the payer's.
    t.Sacado().ContaBancaria().Banco().SetCodigo("001");
    // The payer's bank is set as well, but only the payee's code decides which plug-in computes
    // the digit.
    t.Cedente().ContaBancaria().Banco().SetCodigo("001");
    t.SetNossoNumero("1");
    EXPECT_EQ(t.DigitoNossoNumero(), "9");  // 1 * 9
}

TEST_F(Registry, ClientCopiesLookUpUnderTheirOwnPrefix) {
    billing::clients::unit_startup();
    const billing::ModelProfile& dorvessa = *billing::find_model_profile("DorvessaCobranca");
    const billing::ModelProfile& halvek = *billing::find_model_profile("HalvekCobranca");
    const billing::ModelProfile& seltravo = *billing::find_model_profile("SeltravoCobranca");

    // The engine's TcbBanco033 is never reached from a copy.
    TcbTitulo t(dorvessa);
    // A client copy looks up classes under its own prefix. The engine's class for 033 is never
    // tried, so both the boleto and the name lookups fail.
    t.Cedente().ContaBancaria().Banco().SetCodigo("033");
    EXPECT_EQ(registry_message_of([&] { (void)t.DigitoNossoNumero(); }),
              "Os boletos para o banco 033 não estão disponíveis");
    EXPECT_EQ(registry_message_of([&] { (void)t.Cedente().ContaBancaria().Banco().Nome(); }),
              "O banco 033 não está disponível");

    // A class registered under the copy's prefix is found.
    RegisterClass(TestPlugin::Client746());
    t.Cedente().ContaBancaria().Banco().SetCodigo("746");
    t.SetNossoNumero("7");
    // The registered operation receives the title itself, so its result is built from the title's
    // NossoNumero: "d" followed by "7".
    EXPECT_EQ(t.DigitoNossoNumero(), "d7");
    EXPECT_EQ(t.Cedente().ContaBancaria().Banco().Nome(), "SICREDI (client)");

    // A partial copy's lookup works on an engine title; one without the helper finds nothing.
    TcbTitulo engine_title;
    engine_title.Cedente().ContaBancaria().Banco().SetCodigo("409");
    // A partial profile can run its lookup on an engine title. Bank 409 has no class under that
    // profile's prefix, so the boleto error is raised.
    EXPECT_EQ(registry_message_of([&] { (void)billing::DigitoNossoNumero(halvek, engine_title); }),
              "Os boletos para o banco 409 não estão disponíveis");
    engine_title.Cedente().ContaBancaria().Banco().SetCodigo("001");
    // With the Seltravo profile even 001, which the engine serves, gives the boleto error.
    EXPECT_EQ(registry_message_of([&] { (void)billing::DigitoNossoNumero(seltravo, engine_title); }),
              "Os boletos para o banco 001 não estão disponíveis");
}

}  // namespace

namespace {

// Every bank class keeps the operations it publishes: the contract, its
// return reader and what is its own.
TEST_F(Registry, EveryBankClassPublishesItsOperations) {
    // Every bank class must publish these six operations. The map below adds what particular codes
    // publish on top.
    const std::vector<std::string> contract = {"GetNomeBanco", "CalcularDigitoNossoNumero", "GetCampoLivreCodigoBarra",
                                               "FormatarBoleto", "GerarRemessa", "LerRetorno"};
    const std::map<std::string, std::vector<std::string>> own = {
        {"320", {"LerRetornoCNAB400", "VeriOcorrencia", "VeriRejeicao", "GerarRemessaCNAB400"}},
        {"341", {"LerRetornoCNAB400", "VerificaOcorrenciaOriginal", "VerificaMotivoRejeicaoComando",
                 "GerarRemessaCNAB400"}},
        {"353", {"LerRetornoCNAB400", "VerificaOcorrenciaOriginal", "GerarRemessaCNAB400"}},
        {"745", {"LerRetornoCNAB400", "VerificaOcorrenciaOriginal", "VerificaMotivoRejeicaoComando",
                 "GerarRemessaCNAB400"}},
        {"748", {"GetImagem"}},
    };
    for (const billing::BankRow& row : billing::bank_table()) {
        SCOPED_TRACE(row.code);
        const TClass cls = GetClass(row.class_name);
        std::set<std::string> published;
        for (const core::OperationInfo& op : cls->Operations) published.insert(op.name);
        std::vector<std::string> expected = contract;
        if (auto it = own.find(std::string(row.code)); it != own.end()) {
            expected.insert(expected.end(), it->second.begin(), it->second.end());
        }
        for (const std::string& name : expected) EXPECT_TRUE(published.count(name)) << name;
        // GetImagem is published by 748 alone.
        EXPECT_EQ(published.count("GetImagem"), row.code == "748" ? 1u : 0u);
        // LerRetornoCNAB400 appears exactly for the codes listed in the map other than 748.
        EXPECT_EQ(published.count("LerRetornoCNAB400"), own.count(std::string(row.code)) && row.code != "748" ? 1u : 0u);
        // The return reader is wired: an empty file is refused.
        auto ler = billing::find_operation<bool(TcbCobranca&, std::span<const std::string_view>)>(cls, "LerRetorno");
        ASSERT_NE(ler, nullptr);
        TcbCobranca batch;
        // An empty span of lines is refused with an Exception.
        EXPECT_THROW((*ler)(batch, {}), Exception);
    }
}

}  // namespace
