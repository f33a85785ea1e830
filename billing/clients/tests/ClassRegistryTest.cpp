// The registry of the whole system: `billing-tool classes` against the list of
// every bank class, engine and client families alike, and the bank each class
// declares, which `boleto --class` and `retorno --class` hold titles and files to.

#include "billing/clients/tests/SystemClasses.h"
#include "billing/tests/RunTool.h"

#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using billing_test::Outcome;
using billing_test::run;
using billing_test::tool;
using clients_test::Family;

std::string key(const std::string& name) { return UpperCase(name); }

TEST(ClassRegistry, ClassesListsEveryBankClassOfTheSystemOnce) {
    Outcome r = run(tool() + " classes");
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, int> listed;  // upper-cased name -> times listed
    std::map<std::string, std::string> spelled;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, name, unit;
        fields >> kind >> name >> unit;
        if (kind != "class") continue;
        EXPECT_FALSE(unit.empty()) << line;
        ++listed[key(name)];
        spelled[key(name)] = name;
    }

    std::map<std::string, std::string> expected;  // upper-cased name -> family
    for (const Family& f : clients_test::system_families()) {
        for (const std::string& c : f.classes) {
            EXPECT_TRUE(expected.emplace(key(c), f.name).second) << c << " is given twice";
        }
    }
    for (const auto& [name, family] : expected) {
        EXPECT_EQ(listed[name], 1) << name << " (" << family << ") listed " << listed[name] << " times";
    }
    for (const auto& [name, times] : listed) {
        EXPECT_TRUE(expected.count(name)) << spelled[name] << " is no class of the system";
    }
}

TEST(ClassRegistry, ClassesNamesTheUnitAndBankOfEachClass) {
    Outcome r = run(tool() + " classes");
    for (const char* line : {"class\tTHalvekBanco033\tHalvekCobBanespaSantander\t033\n",
                             "class\tTVantorimBancoSantander033\tVantorimCobSantander\t033\n",
                             "class\tTCrestalvoBanco104\tCrestalvoCobCaixa\t104\n", "class\tTMorvelBanco001\tMorvelCobBB\t001\n",
                             "class\tTSarlentaBanco756\tSarlentaCobSICOOB\t756\n", "class\tTcbBanco748\tcbcob748\t748\n",
                             // Names that do not end in their bank's code.
                             "class\tTTrelvaniBanco341Unicred\tTrelvaniCobItauUnicred\t341\n",
                             "class\tTKavrinoBanco422_Bradesco\tKavrinoCobSAFRA_Bradesco\t422\n",
                             "class\tTKavrinoBanco341Safra\tKavrinoCobItauSafra\t341\n"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    }
}

// Every registered class with the bank `classes` says it declares.
std::vector<std::pair<std::string, std::string>> classes_and_banks() {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(run(tool() + " classes").output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, name, unit, bank;
        fields >> kind >> name >> unit >> bank;
        if (kind == "class") out.emplace_back(name, bank);
    }
    return out;
}

// A title whose free field every class can compose, of payee bank `bank`.
std::string title_of_bank(const std::string& bank) {
    return R"({"NossoNumero":"12345","NumeroDocumento":"123","Carteira":"101","DataVencimento":"2026-12-20",)"
           R"("ValorDocumento":"10.00","Cedente":{"CodigoCedente":"1234567","DigitoCodigoCedente":"0",)"
           R"("ContaBancaria":{"Banco":{"Codigo":")" +
           bank + R"("},"CodigoAgencia":"1234","NumeroConta":"12345"}}})";
}

// A class makes boletos of the bank it declares, whatever its name ends with: a
// title of another bank is refused, with or without --bank, and no bar code is made.
TEST(ClassRegistry, BoletoClassRefusesATitleOfAnotherBank) {
    const struct {
        std::string cls;
        std::string title_bank;
        std::string options;
        std::string message;
    } cases[] = {
        {"TTrelvaniBanco341Unicred", "237", "", "Titulo não pertence ao banco 341 - Banco Itaú SA (Cedente.ContaBancaria.Banco.Codigo é 237)"},
        {"TTrelvaniBanco341Unicred", "237", "--bank 237", "A classe TTrelvaniBanco341Unicred gera boletos do banco 341, não do banco 237"},
        {"TTrelvaniBanco341Unicred", "422", "", "Titulo não pertence ao banco 341 - Banco Itaú SA (Cedente.ContaBancaria.Banco.Codigo é 422)"},
        {"TTrelvaniBanco341Unicred", "033", "", "Titulo não pertence ao banco 341"},
        {"TTrelvaniBanco341Unicred", "748", "", "Titulo não pertence ao banco 341"},
        {"TTrelvaniBanco341Unicred", "756", "", "Titulo não pertence ao banco 341"},
        {"TKavrinoBanco422_Bradesco", "341", "", "Titulo não pertence ao banco 422 - Banco Safra (Cedente.ContaBancaria.Banco.Codigo é 341)"},
        {"TKavrinoBanco422_Bradesco", "033", "", "Titulo não pertence ao banco 422 - Banco Safra (Cedente.ContaBancaria.Banco.Codigo é 033)"},
        {"TKavrinoBanco341Safra", "422", "--bank 422", "A classe TKavrinoBanco341Safra gera boletos do banco 341, não do banco 422"},
        {"TObject", "341", "", "Classe de banco desconhecida: \"TObject\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls + " " + c.title_bank + " " + c.options);
        const Outcome r = run("echo '" + title_of_bank(c.title_bank) + "' | " + tool() + " boleto --class " + c.cls + " " +
                              c.options + " -");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("billing-tool: " + c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("CodigoBarras"), std::string::npos) << r.output;
    }
    // The classes whose names do not end in their code still make their own bank's boletos.
    for (const char* cls : {"TTrelvaniBanco341Unicred", "TKavrinoBanco341Safra"}) {
        const Outcome own = run("echo '" + title_of_bank("341") + "' | " + tool() + " boleto --class " + cls + " -");
        EXPECT_EQ(own.status, 0) << cls << own.output;
        EXPECT_NE(own.output.find("\"CodigoBarras\": \"3419"), std::string::npos) << cls << own.output;
    }
}

// Every class of the system against a title of another bank.
TEST(ClassRegistry, EveryClassRefusesATitleOfAnotherBank) {
    const auto all = classes_and_banks();
    ASSERT_GT(all.size(), 24u);
    for (const auto& [cls, bank] : all) {
        ASSERT_EQ(bank.size(), 3u) << cls;
        const std::string other = bank == "237" ? "341" : "237";
        const Outcome r = run("echo '" + title_of_bank(other) + "' | " + tool() + " boleto --class " + cls + " -");
        EXPECT_EQ(r.status, 1) << cls << r.output;
        EXPECT_NE(r.output.find("billing-tool: Titulo não pertence ao banco " + bank + " - "), std::string::npos)
            << cls << " " << r.output;
    }
}

// retorno --class reads only a return of the bank the class declares.
TEST(ClassRegistry, ReturnClassRefusesAFileOfAnotherBank) {
    test_support::ScratchDir dir{"class-bank"};
    const std::string ret = test_support::read_file(test_support::source_path("examples/retorno-237.ret"));
    ASSERT_EQ(ret.substr(76, 3), "237");
    for (const auto& [cls, bank] : classes_and_banks()) {
        std::string other = ret;
        other.replace(76, 3, bank == "237" ? "341" : "237");
        test_support::write_file(dir / "other.ret", other);
        const Outcome r = run(tool() + " retorno --class " + cls + " " + (dir / "other.ret"));
        EXPECT_EQ(r.status, 1) << cls << r.output;
        // Refused for the bank, or because the class reads no returns at all.
        const bool refused = r.output.find("Este não é um retorno de cobrança do banco " + bank) != std::string::npos ||
                             r.output.find(cls + " não publica LerRetorno") != std::string::npos ||
                             r.output.find("não está disponível para o banco " + bank) != std::string::npos;
        EXPECT_TRUE(refused) << cls << r.output;
        EXPECT_EQ(r.output.find("\"Titulos\""), std::string::npos) << cls << r.output;
    }
}

}  // namespace
