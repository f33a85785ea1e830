/*
 * Turns a fixed table of bank classes that only produce boletos into registered plugin classes.
 * Each row picks a bank, a check-digit rule, a free-field rule and a boleto-text rule. Each
 * class's operations are lambdas holding a pointer to the row, and they dispatch through switches
 * on those enums. Descriptions are built lazily, once, in table order, so a row's position in the
 * table is also its description's index. Registration pairs each class with the row's unit and the
 * bank's three-digit code.
 */
#include "billing/clients/BoletoOnlyClasses.h"

#include "billing/BankClass.h"
#include "billing/DigitSchemes.h"
#include "billing/PluginClasses.h"
#include "billing/clients/FamilyClass.h"
#include "billing/cbCob104.h"
#include "billing/cbRegras.h"

#include "platform/core/CodePages.h"

#include <iterator>
#include <vector>

namespace billing::clients {

namespace {

using namespace billing::rules;

using B = BoletoBank;
using D = DigitRule;
using FF = FreeFieldRule;
using BR = BoletoRule;

// Name, unit, model unit of its helpers and lookup, bank, check digit, free field, boleto texts.
constexpr BoletoOnlyClass kClasses[] = {
    // Santander (033).
    {"THalvekBanco033", "HalvekCobBanespaSantander", "HalvekCobranca", B::Santander, D::DocumentNumber,
     FF::SevenLookedUp, BR::Santander7},
    {"TSeltravoBanco033", "SeltravoCobBanespaSantander", "SeltravoCobranca", B::Santander, D::DocumentNumber,
     FF::PlainNosso, BR::Santander13},
    {"TBenthavorBanco033", "BenthavorCobBanespaSantander", "BenthavorCobranca", B::Santander, D::DocumentNumber,
     FF::PlainNosso, BR::Santander13},
    {"TCalderunaBanco033", "CalderunaCobSantander", "CalderunaCobranca", B::Santander, D::TwelveDigits,
     FF::PlainNosso, BR::Santander7},
    {"TKavrinoBanco033", "KavrinoCobSantander", "KavrinoCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::PlainNosso, BR::Santander7},
    {"TQuistralBanco033", "QuistralCobSantander", "QuistralCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::AppendedTrimmed, BR::Santander7},
    {"TWendoricBanco033", "WendoricCobSantander", "WendoricCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::AppendedTrimmed, BR::Santander7},
    {"TNobrellaBanco033", "NobrellaCobSantander", "NobrellaCobranca", B::Santander, D::TwelveDigits,
     FF::AppendedDigit, BR::Santander7},
    {"TEsquilorBanco033", "EsquilorCobSantander", "EsquilorCobranca", B::Santander, D::TwelveDigits,
     FF::AppendedDigit, BR::Santander7},
    {"TYorlandeBanco033", "YorlandeCobSantander", "YorlandeCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::AppendedDigit, BR::Santander7},
    {"TBrevantaBanco033", "BrevantaCobSantander", "BrevantaCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::AppendedDigit, BR::Santander7},
    {"TFendrasilBanco033", "FendrasilCobSantander", "FendrasilCobrancaSantander", B::Santander, D::TwelveDigits,
     FF::TwelveWithDigit, BR::Santander7},
    {"TUlveraneBancoSantander033", "UlveraneCobSantander", "UlveraneCobranca", B::Santander, D::TwelveDigits,
     FF::TwelveWithDigit, BR::Santander7},
    {"TVorqBancoSantander033", "VorqCobSantander", "VorqCobranca", B::Santander, D::TwelveDigits,
     FF::TwelveWithDigit, BR::Santander7},
    {"TFalmorenBanco033", "FalmorenCobSantander", "FalmorenCobranca", B::Santander, D::TwelveDigits,
     FF::SevenLookedUp, BR::Santander7},
    {"TVantorimBancoSantander033", "VantorimCobSantander", "VantorimCobranca", B::Santander, D::TwelveDigits,
     FF::SevenLookedUp, BR::Santander7},
    // Caixa (104).
    {"TCrestalvoBanco104", "CrestalvoCobCaixa", "CrestalvoCobrancaCaixa", B::Caixa, D::Caixa, FF::Caixa, BR::Caixa},
    {"TPilvastroBanco104", "PilvastroCobCaixa", "PilvastroCobranca", B::Caixa, D::Caixa, FF::Caixa, BR::Caixa},
    {"TZelvoriaBanco104", "ZelvoriaCobCaixa", "ZelvoriaCobranca", B::Caixa, D::Caixa, FF::Caixa, BR::Caixa},
    // Banco do Brasil (001), on the engine's helpers.
    {"TFendrasilBanco001", "FendrasilCobBB", "", B::BancoDoBrasil, D::BBEleven, FF::BBCarteira18, BR::BancoDoBrasil},
    {"TQuembraBanco001", "QuembraCobBB", "", B::BancoDoBrasil, D::BBEleven, FF::BBCarteira18, BR::BancoDoBrasil},
    {"TSarlentaBanco001", "SarlentaCobBB", "", B::BancoDoBrasil, D::BBEleven, FF::BBCarteira18, BR::BancoDoBrasil},
    {"TKavrinoBanco001", "KavrinoCobBB", "", B::BancoDoBrasil, D::BBStored, FF::BBCarteira18, BR::BancoDoBrasil},
    {"TMorvelBanco001", "MorvelCobBB", "", B::BancoDoBrasil, D::BBStored, FF::BBAccountPrefix, BR::BancoDoBrasil},
    // SICOOB (756).
    {"TFendrasilBanco756", "FendrasilCobSICOOB", "FendrasilCobranca", B::Sicoob, D::Sicoob, FF::Sicoob, BR::Sicoob},
    {"TSarlentaBanco756", "SarlentaCobSICOOB", "SarlentaCobrancaSICOOB", B::Sicoob, D::Sicoob, FF::Sicoob,
     BR::Sicoob},
};

// For a value outside the four listed banks this returns an empty view, and registration would
// pass that on as the bank code.
std::string_view codigo_banco(BoletoBank bank) {
    switch (bank) {
    case B::Santander: return "033";
    case B::Caixa: return "104";
    case B::BancoDoBrasil: return "001";
    case B::Sicoob: return "756";
    }
    return {};
}

std::string_view nome_banco(BoletoBank bank) {
    switch (bank) {
    case B::Santander: return "SANTANDER";
    case B::Caixa: return "Caixa Econ. Federal";
    case B::BancoDoBrasil: return "BANCO DO BRASIL";
    case B::Sicoob: return "SICOOB";
    }
    return {};
}

// The model whose Modulo11 and DigitoNossoNumero the class calls.
const ModelProfile& model_of(const BoletoOnlyClass& c) { return family_model(c.model); }

// Throws Exception naming the scheme when the lookup finds nothing. So the BBEleven, BBStored and
// Sicoob digit rules fail at call time, not at registration, if "bb" or "sicoob" is not known.
const DigitScheme& scheme(std::string_view name) {
    const DigitScheme* s = find_digit_scheme(name);
    if (s == nullptr) throw Exception("unknown digit scheme: " + std::string(name));
    return *s;
}

// Uses the row's model with base 9 and flag false. The TwelveDigits and Caixa digit rules share it
// with the TwelveWithDigit and Caixa free fields.
std::string mod11(const BoletoOnlyClass& c, std::string_view digits) {
    return Modulo11(model_of(c), digits, 9, false);
}

// Returns the nosso número check digit chosen by the row's digit rule. Only DocumentNumber uses
// the global Modulo11 instead of the model's. The two bank-001 rules differ only in whether the
// stored nosso número first goes through U with 11.
std::string digito(const BoletoOnlyClass& c, const TcbTitulo& t) {
    switch (c.digit) {
    // The document-number digit weighs 7 digits with 2 .. 8: base 9 never wraps.
    case D::DocumentNumber: return ::Modulo11(U(t.NumeroDocumento(), 7), 9, false);
    case D::TwelveDigits: return mod11(c, U(t.NossoNumero(), 12));
    case D::Caixa: return mod11(c, t.NossoNumero());
    case D::BBEleven: return digit_of(scheme("bb"), U(t.NossoNumero(), 11));
    case D::BBStored: return digit_of(scheme("bb"), t.NossoNumero());
    case D::Sicoob:
        // The Sicoob digit runs over one joined string: agency (4), payee code (10) and nosso
        // número (7), so 21 characters feed the scheme.
        return digit_of(scheme("sicoob"), U(Agencia(t), 4) + U(CodigoCedente(t), 10) + U(t.NossoNumero(), 7));
    }
    return {};
}

// Joins "9", the payee code, the given nosso número, "0" and the carteira in that order. Every
// Santander free field goes through here, and only the nosso número part differs between rules.
std::string santander(const TcbTitulo& t, const std::string& nosso) {
    return "9" + U(CodigoCedente(t), 7) + nosso + "0" + t.Carteira();
}

// Bank 001's 17-character nosso número (first hyphen removed, trimmed) in the
// layout of a 6-digit agreement: payee code, the 17 characters, service "21".
bool bb_17(const TcbTitulo& t, std::string& campo) {
    std::string n17;
    // When no 17-character nosso número exists, campo is left untouched and false tells the caller
    // to use its fallback layout.
    if (!nosso_numero_17(t, n17)) return false;
    campo = U(CodigoCedente(t), 6) + n17 + "21";
    return true;
}

// Builds the barcode free field by the row's free-field rule. Some rules append a mod-11 digit and
// some look one up through the row's model.
std::string campo_livre(const BoletoOnlyClass& c, const TcbTitulo& t) {
    const std::string& nn = t.NossoNumero();
    std::string campo;
    switch (c.free_field) {
    case FF::PlainNosso: return santander(t, U(nn, 13));
    // AppendedDigit appends the mod-11 digit to the stored nosso número before U with 13.
    // AppendedTrimmed below differs only by trimming first, so surrounding spaces never enter the
    // digit.
    case FF::AppendedDigit: return santander(t, U(AcrescentarDVModulo11(nn), 13));
    case FF::AppendedTrimmed: return santander(t, U(AcrescentarDVModulo11(Trim(nn)), 13));
    case FF::TwelveWithDigit: {
        const std::string n12 = U(nn, 12);
        // The digit is computed over the same 12 characters it follows.
        return santander(t, n12 + mod11(c, n12));
    }
    // Five zeros, the nosso número through U with 7, then the digit that the row's model looks up
    // for the title.
    case FF::SevenLookedUp: return santander(t, "00000" + U(nn, 7) + DigitoNossoNumero(model_of(c), t));
    case FF::Caixa: {
        // Payee code and its check digit, followed by five pieces of the nosso número taken by
        // chars in the order listed here. The pieces are not in their stored order.
        const std::string p = U(CodigoCedente(t), 6) + DigitoCodigoCedente(t) + chars(nn, 3, 3) + chars(nn, 1, 1) +
                              chars(nn, 6, 3) + chars(nn, 2, 1) + chars(nn, 9, 12);
        // The final mod-11 digit covers everything before it, payee code included.
        return p + mod11(c, p);
    }
    case FF::BBCarteira18:
        // The 17-character layout is tried only for a bank-001 title on carteira 18. If it fails,
        // the fallback is nosso número (11), agency (4), payee code (8) and carteira (2).
        if (CodigoBanco(t) == "001" && t.Carteira() == "18") {
            if (bb_17(t, campo)) return campo;
            return U(nn, 11) + U(Agencia(t), 4) + U(CodigoCedente(t), 8) + U(t.Carteira(), 2);
        }
        // The 7-digit agreement layout: six zeros, the nosso número's first 7
        // characters (the agreement), its last 10, the carteira.
        return "000000" + first_chars(nn, 7) + U(nn, 10) + U(t.Carteira(), 2);
    case FF::BBAccountPrefix:
        // Unlike BBCarteira18, this tries the 17-character layout whatever the bank code or
        // carteira. The fallback puts the first 4 characters of the account where the payee code
        // would go.
        if (bb_17(t, campo)) return campo;
        return U(nn, 11) + U(Agencia(t), 4) + U(first_chars(Conta(t), 4), 8) +
               U(t.Carteira(), 2);
    case FF::Sicoob:
        // Carteira (1), agency (4), "02", payee code (7), nosso número (7), the model's looked-up
        // digit, then "001".
        return U(t.Carteira(), 1) + U(Agencia(t), 4) + "02" + U(CodigoCedente(t), 7) + U(nn, 7) +
               DigitoNossoNumero(model_of(c), t) + "001";
    }
    return {};
}

// Widths of the first row of the bank-001 decision (payee bank code not "001").
struct FirstRow {
    // Widths given to U for the payee code, the nosso número and the carteira when the title's
    // bank code is not "001".
    int cedente;
    int nosso;
    int carteira;
};

// The bank-001 boleto decision. dv is the check digit the texts show; it is
// asked for after S1 is set, so a failing lookup leaves S1 assigned.
template <class Dv>
void boleto_bb(const TcbTitulo& t, FirstRow w, Dv dv, std::string& s1, std::string& s2, std::string& s3,
               std::string& s4) {
    // When the bank code is "001" and the carteira is neither "18" nor "17", none of the four
    // strings is assigned and they keep what the caller passed.
    if (CodigoBanco(t) != "001") {
        s1 = U(Agencia(t), 4) + " " + U(CodigoCedente(t), w.cedente) + "." + DigitoCodigoCedente(t);
        s2 = U(t.NossoNumero(), w.nosso) + dv();
        s3 = LU(t.Carteira(), w.carteira);
        s4 = "";
    } else if (t.Carteira() == "18") {
        s1 = U(Agencia(t), 4) + U(CodigoCedente(t), 11);
        std::string n17;
        // A 17-character nosso número is shown whole, without a check digit.
        s2 = nosso_numero_17(t, n17) ? n17 : U(t.NossoNumero(), 11) + dv();
        s3 = LU(t.Carteira(), 2);
        s4 = "";
    } else if (t.Carteira() == "17") {
        s1 = U(Agencia(t), 4) + " " + U(CodigoCedente(t), 11) + "." + DigitoCodigoCedente(t);
        // Carteira 17 shows 17 characters with no check digit, so dv is never called on this path.
        s2 = U(t.NossoNumero(), 17);
        s3 = LU(t.Carteira(), 2);
        s4 = "";
    }
}

// Fills the four boleto texts by the row's boleto rule. Only the Caixa and bank-001 style rules
// can set s1.
void formatar_boleto(const BoletoOnlyClass& c, const TcbTitulo& t, std::string& s1, std::string& s2,
                     std::string& s3, std::string& s4) {
    switch (c.boleto) {
    case BR::Santander13:
    case BR::Santander7:
        // Santander13 shows 13 nosso número characters and Santander7 shows 7. s1 is not assigned
        // on either Santander rule.
        s2 = U(t.NossoNumero(), c.boleto == BR::Santander13 ? 13 : 7);
        s3 = LU(t.Carteira(), 3);
        s4 = "";
        return;
    case BR::Caixa:
        // The engine's bank-104 texts, kind table included.
        TcbBanco104::FormatarBoleto(t, s1, s2, s3, s4);
        return;
    case BR::BancoDoBrasil:
        // Bank 001 takes its digit from the engine's profile, not a row model; these rows carry an
        // empty model unit.
        boleto_bb(t, {11, 11, 2}, [&] { return DigitoNossoNumero(engine_profile(), t); }, s1, s2, s3, s4);
        return;
    case BR::Sicoob:
        // Sicoob uses the first-row widths 10, 7 and 1 and the row's own model for the digit.
        boleto_bb(t, {10, 7, 1}, [&] { return DigitoNossoNumero(model_of(c), t); }, s1, s2, s3, s4);
        return;
    }
}

// An instance made around one call: it answers its row's description.
class TBoletoOnlyBank : public TPersistent {
public:
    // ClassType returns the pointer given here, so every instance reports the description it was
    // made from.
    explicit TBoletoOnlyBank(TClass cls) : cls_(cls) {}
    TClass ClassType() const override { return cls_; }

private:
    TClass cls_;
};

// Declared ahead because descriptions and describe call each other.
TClassInfo describe(const BoletoOnlyClass* row, std::size_t index);

const std::vector<TClassInfo>& descriptions() {
    // Function-local static, so the vector is built on the first call, in table order, and the
    // same vector is returned afterwards.
    static const std::vector<TClassInfo> infos = [] {
        std::vector<TClassInfo> v;
        v.reserve(std::size(kClasses));
        for (std::size_t i = 0; i < std::size(kClasses); ++i) v.push_back(describe(&kClasses[i], i));
        return v;
    }();
    return infos;
}

TClassInfo describe(const BoletoOnlyClass* row, std::size_t index) {
    BankClassBuilder<TBoletoOnlyBank> b{std::string(row->name)};
    // The factory holds the index rather than a pointer into the vector still being built, and
    // looks the description up only when an instance is made. The row pointers point into the
    // static table, so the lambdas can keep them.
    b.Factory([index](TComponent*) -> TObject* { return new TBoletoOnlyBank(&descriptions()[index]); })
        .Operation("GetNomeBanco", [row]() { return std::string(nome_banco(row->bank)); })
        .Operation("GetCampoLivreCodigoBarra", [row](const TcbTitulo& t) { return campo_livre(*row, t); })
        .Operation("CalcularDigitoNossoNumero", [row](const TcbTitulo& t) { return digito(*row, t); })
        .Operation("FormatarBoleto", [row](const TcbTitulo& t, std::string& s1, std::string& s2, std::string& s3,
                                           std::string& s4) { formatar_boleto(*row, t, s1, s2, s3, s4); });
    return b.Build();
}

}  // namespace

std::span<const BoletoOnlyClass> boleto_only_classes() { return kClasses; }

TClass boleto_only_class(const BoletoOnlyClass& row) {
    // The index comes from the pointer difference, so row must be an element of kClasses, such as
    // one taken from boleto_only_classes.
    return &descriptions()[static_cast<std::size_t>(&row - kClasses)];
}

void register_boleto_only_classes() {
    // The first call builds every description, then registers each row in table order with its
    // unit and bank code.
    for (const BoletoOnlyClass& row : kClasses) register_plugin_class(boleto_only_class(row), row.unit, codigo_banco(row.bank));
}

}  // namespace billing::clients
