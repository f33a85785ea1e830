// billing-tool checked from the outside by the python3-stdnum and bar-code
// oracles of tests/oracles (Debian's /usr/bin/python3).

#include "billing/tests/RunTool.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using billing_test::oracle;
using billing_test::Outcome;
using billing_test::run;
using billing_test::tool;

TEST(Oracle, CheckDigitsAgreeWithStdnum) {
    // The oracle script gets the tool's path and a count of 10000 inputs; the test passes only
    // when the script exits with status 0.
    Outcome r = run(test_support::oracle_command("stdnum_check_digits.py") + " " + tool() + " 10000");
    EXPECT_EQ(r.status, 0) << r.output;
    // The summary is matched as exact text with the count in it, so a change to the count passed
    // on the command line must be made here too.
    EXPECT_NE(r.output.find("10000 inputs, 0 failures"), std::string::npos) << r.output;
}

// Same pattern for bar codes and typed lines over 1000 random titles. Only ", 0 failures" is
// searched for, so the count can change without touching the expectation.
TEST(Oracle, BarCodesAndTypedLinesOfRandomTitles) {
    Outcome r = run(test_support::oracle_command("boleto_codes.py") + " " + tool() + " 1000");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(", 0 failures"), std::string::npos) << r.output;
}

TEST(Tool, BankCommand) {
    // A one-digit code is accepted: the expected output shows it padded to three digits, followed
    // by tab-separated fields and a newline.
    Outcome ok = run(tool() + " bank 1");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "001\t9\tBANCO DO BRASIL\n");
    // A well-formed code with no bank behind it is refused. The refusal text is expected in the
    // captured output, prefixed by the tool's name.
    Outcome missing = run(tool() + " bank 002");
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.output, "billing-tool: O banco 002 não está disponível\n");
}

TEST(Tool, FormatTakesAFillOfOneCharacter) {
    // The text is folded to unaccented capitals ("ação" becomes "ACAO") and placed on the left of
    // five positions. The one-character fill is capitalised too, so 'x' gives "ACAOX".
    EXPECT_EQ(run(tool() + " format ação 5 --left --fill x").output, "ACAOX\n");
    EXPECT_EQ(run(tool() + " format ação 5 --left --fill É").output, "ACAO \n");  // not a digit or letter
    // A fill of two characters is refused with a non-zero status rather than cut to its first
    // character.
    EXPECT_NE(run(tool() + " format ação 5 --fill xy").status, 0);
}

TEST(Tool, BoletoRefusesAFreeFieldThatIsNot25Digits) {
    // Bank 104 takes its nosso número as stored: 9 digits make a 24-character free field.
    const std::string title =
        R"({"NossoNumero":"123456789","Cedente":{"CodigoCedente":"1","ContaBancaria":{"CodigoAgencia":"1"}}})";
    // The title reaches the tool through echo in single quotes, with "-" as the input file, so no
    // JSON in these tests may hold a single quote.
    Outcome r = run("echo '" + title + "' | " + tool() + " boleto --bank 104 -");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("O campo livre do banco 104 não tem 25 dígitos"), std::string::npos) << r.output;
    // A refused title must leave no bar code in the output, not even a partial one.
    EXPECT_EQ(r.output.find("CodigoBarras"), std::string::npos) << r.output;

    Outcome bad = run("echo '{\"Nosso\":\"1\"}' | " + tool() + " boleto --bank 001 -");
    EXPECT_NE(bad.status, 0);
    // An unknown key in the title is refused by name, even though it is only a prefix of a known
    // field.
    EXPECT_NE(bad.output.find("Campo desconhecido em Titulo: \"Nosso\""), std::string::npos) << bad.output;
}

TEST(Tool, BoletoRefusesInputThatWouldMakeAnotherBoleto) {
    // The payee has a four-digit agency and account "5", which every case below shares unless a
    // regex changes it.
    const std::string payee =
        R"("Cedente":{"CodigoCedente":"1234","ContaBancaria":{"CodigoAgencia":"1234","NumeroConta":"5"}})";
    auto title = [&](const std::string& fields) {
        // The default "Carteira":"9" is added only when the fields name no Carteira. A case that
        // sets its own, such as n17 with carteira 18, therefore does not hit the repeated-key
        // refusal the table checks for NossoNumero.
        return "{" + fields + (fields.find("Carteira") == std::string::npos ? R"(,"Carteira":"9",)" : ",") + payee + "}";
    };
    // An 11-digit nosso número, the width the refusal below gives for bank 237, so this title is
    // the one each bank-code case expects to fail only on --bank.
    const std::string ok = title(R"("NossoNumero":"12345678901")");
    struct Case {
        std::string bank;
        std::string json;
        std::string message;
    } cases[] = {
        {"1237", ok, "Código de banco inválido: \"1237\" (esperados até 3 dígitos)"},
        {"-237", ok, "Código de banco inválido: \"-237\" (esperados até 3 dígitos)"},
        {"9999", ok, "Código de banco inválido: \"9999\" (esperados até 3 dígitos)"},
        {"23a", ok, "Código de banco inválido: \"23a\" (esperados até 3 dígitos)"},
        {"''", ok, "Código de banco inválido: \"\" (esperados até 3 dígitos)"},
        {"237", title(R"("NossoNumero":"123456789012")"),
         "O nosso número \"123456789012\" não cabe no campo de 11 caracteres do banco 237: boleto não gerado"},
        {"748", title(R"("NossoNumero":"123456")"),
         "O nosso número \"123456\" não cabe no campo de 5 caracteres do banco 748: boleto não gerado"},
        {"237", title(R"("NossoNumero":"1","NossoNumero":"2")"), "Chave repetida no JSON: \"NossoNumero\""},
        // The title's own bank code is read as --bank is, never cut to its last three characters.
        {"237", std::regex_replace(ok, std::regex(R"("ContaBancaria":\{)"), R"("ContaBancaria":{"Banco":{"Codigo":"9237"},)"),
         "Código de banco inválido em Banco.Codigo: \"9237\" (esperados até 3 dígitos)"},
        {"237", std::regex_replace(ok, std::regex(R"("ContaBancaria":\{)"), R"("ContaBancaria":{"Banco":{"Codigo":"Banco237"},)"),
         "Código de banco inválido em Banco.Codigo: \"Banco237\" (esperados até 3 dígitos)"},
        {"237", title(R"("MargemBoleto":4294967297)"),
         "Valor inválido em \"MargemBoleto\": esperado inteiro de -2147483648 a 2147483647"},
    };
    for (const Case& c : cases) {
        // The trace prints the bank argument and the JSON of a failing case, because every case
        // shares the same three checks.
        SCOPED_TRACE(c.bank + " " + c.json);
        // The "''" entry is two quote characters, which the shell turns into an empty argument;
        // that is why its expected message quotes "".
        Outcome r = run("echo '" + c.json + "' | " + tool() + " boleto --bank " + c.bank + " -");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("CodigoBarras"), std::string::npos) << r.output;
    }
    // In a list, the one title is refused and the others are made.
    Outcome list = run("echo '[" + title(R"("NossoNumero":"123456789012")") + "," + ok + "]' | " + tool() +
                       " boleto --bank 237 -");
    // Titles in a list are numbered from 1 in the message, and the refusal of one still makes the
    // run exit non-zero.
    EXPECT_NE(list.status, 0);
    EXPECT_NE(list.output.find("Título 1 (Nosso Número: 123456789012): O nosso número"), std::string::npos) << list.output;
    // The second title's bar code, starting with its bank 237, is still printed after the first
    // one's refusal.
    EXPECT_NE(list.output.find("\"CodigoBarras\":\"2379"), std::string::npos) << list.output;
    // The bank command takes the same codes.
    Outcome bank = run(tool() + " bank 1237");
    // A malformed code at the bank command exits with 2 and appends the usage text. Refused
    // boletos in the next test expect status 1.
    EXPECT_EQ(bank.status, 2);
    EXPECT_EQ(bank.output, "billing-tool: Código de banco inválido: \"1237\" (esperados até 3 dígitos)\n"
                           "uso: billing-tool bank ...\n     billing-tool bank CÓDIGO\n");
    // What fits is made: 11 digits at 237, 1 for 001, 17 digits in bank 001's carteira 18.
    EXPECT_EQ(run("echo '" + ok + "' | " + tool() + " boleto --bank 237 -").status, 0);
    // "1" at --bank is read as bank 001, the same padding the bank command applies.
    EXPECT_EQ(run("echo '" + ok + "' | " + tool() + " boleto --bank 1 -").status, 0);
    const std::string n17 = title(R"("NossoNumero":"12345678901234567","Carteira":"18")");
    // Seventeen digits fit only because the title sets carteira 18; the same number at carteira 9
    // is not checked here.
    Outcome r17 = run("echo '" + n17 + "' | " + tool() + " boleto --bank 001 -");
    EXPECT_EQ(r17.status, 0) << r17.output;
    EXPECT_NE(r17.output.find("12345678901234567"), std::string::npos) << r17.output;
}

}  // namespace

namespace {

// What a bar code carries must come whole from the title: a number that does
// not fit, a field the bank's bar code reads left blank, or a title of another
// bank is refused naming the field, never turned into a boleto.
TEST(Tool, BoletoRefusesTitlesItWouldAlter) {
    // Each case gives the tool's options, the title and a fragment the output must contain;
    // options may name --bank, --class or both.
    const struct {
        std::string options;
        std::string json;
        std::string message;
    } cases[] = {
        {"--bank 341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"CodigoAgencia":"12345","NumeroConta":"1"}}})",
         "O valor \"12345\" de Cedente.ContaBancaria.CodigoAgencia não cabe no campo de 4 caracteres"},
        {"--bank 341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"9912345"}}})",
         "O valor \"9912345\" de Cedente.ContaBancaria.NumeroConta não cabe no campo de 5 caracteres"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","Cedente":{"ContaBancaria":{"CodigoAgencia":"91234","NumeroConta":"1"}}})",
         "O valor \"91234\" de Cedente.ContaBancaria.CodigoAgencia não cabe no campo de 4 caracteres"},
        {"--bank 341", "{}", "Falta Cedente.ContaBancaria.CodigoAgencia, que o código de barras do banco 341 exige"},
        {"--bank 237", R"({"NossoNumero":"1","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Falta Carteira, que o código de barras do banco 237 exige"},
        {"--bank 341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"Banco":{"Codigo":"237"},"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Titulo não pertence ao banco 341 - Banco Itaú S.A. (Cedente.ContaBancaria.Banco.Codigo é 237)"},
        {"--bank 341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"CodigoAgencia":"1234","NumeroConta":"67890","DigitoConta":"1"}}})",
         "DigitoConta 1 não confere com o dígito 0 da agência 1234 e conta 67890 do banco 341"},
        // A class is of its bank: a title of another is refused as --bank refuses it.
        {"--class TcbBanco341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"Banco":{"Codigo":"237"},"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Titulo não pertence ao banco 341 - Banco Itaú S.A. (Cedente.ContaBancaria.Banco.Codigo é 237)"},
        {"--class TcbBanco341 --bank 341", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"Banco":{"Codigo":"237"},"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Titulo não pertence ao banco 341 - Banco Itaú S.A. (Cedente.ContaBancaria.Banco.Codigo é 237)"},
        {"--class TcbBanco341 --bank 237", R"({"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "A classe TcbBanco341 gera boletos do banco 341, não do banco 237"},
        // A due date no factor stands for, and money past the cent.
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","DataVencimento":"2000-07-02","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Data de vencimento (DataVencimento) anterior a 03/07/2000 não cabe no código de barras"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","DataVencimento":"2206-12-20","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Data de vencimento (DataVencimento) posterior a 13/10/2049 não cabe no código de barras"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","DataVencimento":"9999-12-31","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Data de vencimento (DataVencimento) posterior a 13/10/2049 não cabe no código de barras"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","DataVencimento":"2049-10-14","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Data de vencimento (DataVencimento) posterior a 13/10/2049 não cabe no código de barras"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","ValorDocumento":"150.745","Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Valor monetário inválido em \"ValorDocumento\": \"150.745\" (dígitos além do centavo"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","ValorDocumento":150.745,"Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Valor monetário inválido em \"ValorDocumento\": 150.745 (dígitos além do centavo"},
        {"--bank 237", R"({"NossoNumero":"1","Carteira":"9","ValorDocumento":150.7401,"Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}})",
         "Valor monetário inválido em \"ValorDocumento\": 150.7401 (dígitos além do centavo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The options string is placed as given between "boleto" and "-", so a case can combine
        // --class and --bank.
        const Outcome r = run("echo '" + c.json + "' | " + tool() + " boleto " + c.options + " -");
        // Every refusal here exits with exactly 1, unlike the 2 the bank command gives for a
        // malformed code.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // A refused title must not reach the bar code at all.
        EXPECT_EQ(r.output.find("CodigoBarras"), std::string::npos) << r.output;
    }
    // The same account with its own digit makes the boleto.
    const Outcome ok = run(R"(echo '{"NossoNumero":"1","Carteira":"109","Cedente":{"ContaBancaria":{"CodigoAgencia":"1234","NumeroConta":"67890","DigitoConta":"0"}}}' | )" +
                           tool() + " boleto --bank 341 -");
    // Agency 1234 and account 67890 with digit 0 are accepted, the digit the refusal case above
    // names as the right one.
    EXPECT_EQ(ok.status, 0) << ok.output;
    // The last due date a factor stands for, and money to the cent as a number.
    const Outcome last = run(R"(echo '{"NossoNumero":"1","Carteira":"9","DataVencimento":"2049-10-13","ValorDocumento":150.74,)"
                             R"("Cedente":{"ContaBancaria":{"CodigoAgencia":"1","NumeroConta":"1"}}}' | )" +
                             tool() + " boleto --bank 237 -");
    // The last due date the test comment allows, and 150.74 as a JSON number with two decimals,
    // must both be accepted.
    ASSERT_EQ(last.status, 0) << last.output;
    // The key is searched with a space after the colon, so this check depends on the tool printing
    // that space.
    const std::size_t at = last.output.find("\"CodigoBarras\": \"");
    ASSERT_NE(at, std::string::npos) << last.output;
    // The 17 characters of the key and its opening quote are skipped, then 5 more: the bank code,
    // one digit and the general digit. The next 14 characters are the factor 9999 and the amount
    // 150.74 as 10 digits of cents, 0000015074.
    EXPECT_EQ(last.output.substr(at + 17 + 5, 14), "99990000015074") << last.output;
}

}  // namespace
