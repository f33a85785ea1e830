/*
 * Each row of kRows becomes one stateless plugin class, whose operations read the row's bank code,
 * name, model and three rule values. Check digits, free fields and boleto texts go to the
 * itau_safra functions, chosen by the row's rule and given the profile that family_model returns
 * for the row's model. Remittances and returns use the engine's 409 CNAB 400 layout, relabelled
 * with the row's code. GerarRemessa writes only after remessa_frame_writes accepts the batch's
 * layout.
 */
#include "billing/clients/UnibancoFamily.h"

#include "billing/clients/FamilyClass.h"
#include "billing/cbLayouts.h"
#include "billing/cbRemessa400.h"
#include "billing/cbRetorno400.h"

#include <utility>

namespace billing::clients {

namespace {

using UD = itau_safra::DigitRule;
using UFF = itau_safra::FreeFieldRule;
using UB = itau_safra::BoletoRule;

// Bank names shared by several rows; GetNomeBanco returns them exactly as written.
constexpr std::string_view kItau = "Banco Itaú SA";
constexpr std::string_view kSafra = "Banco Safra";

// Columns in order: class name, a second name, bank code, bank name, model, then the digit,
// free-field and boleto rules; a row's position is the template index of its class.
constexpr UnibancoClassRow kRows[] = {
    {"TMovrentaBanco409", "MovrentaCobUNIBANCO", "409", "UNIBANCO", "MovrentaCobranca", UD::MovrentaAccount,
     UFF::MovrentaAccount, UB::Fourteen},
    {"TPrentalvaBanco341", "PrentalvaCobItau", "341", kItau, "PrentalvaCobranca", UD::ItauStored, UFF::ItauTitleDigit,
     UB::TitleDigit},
    {"TQuistralSaudeBanco341", "QuistralSaudeCobItau", "341", kItau, "QuistralSaudeCobranca", UD::ItauPadded,
     UFF::ItauTitleDigit, UB::TitleDigit},
    {"TTrelvaniBanco341", "TrelvaniCobItau", "341", kItau, "TrelvaniCobranca", UD::ItauStored, UFF::ItauTitleDigit,
     UB::TitleDigit},
    {"TTrelvaniBanco341Unicred", "TrelvaniCobItauUnicred", "341", kItau, "TrelvaniCobrancaItauUnicred", UD::ItauStored,
     UFF::Carteira198, UB::NoDigit},
    {"TCrestalvoBanco341", "CrestalvoCobItau", "341", kItau, "CrestalvoCobrancaItau", UD::ItauPadded,
     UFF::ItauCarteiraDigit, UB::TitleDigit},
    {"TFendrasilBanco341", "FendrasilCobItau", "341", kItau, "", UD::ItauStored, UFF::ItauAccountDigitSix,
     UB::EngineDigit},
    {"TKavrinoBanco422", "KavrinoCobSAFRA", "422", kSafra, "KavrinoCobrancaSAFRA", UD::Safra, UFF::Safra, UB::TitleDigit},
    {"TKavrinoBanco422_Bradesco", "KavrinoCobSAFRA_Bradesco", "422", kSafra, "KavrinoCobrancaSAFRA_Bradesco", UD::Safra,
     UFF::SafraBradesco, UB::TitleDigit},
    {"TKavrinoBanco341", "KavrinoCobItau", "341", kItau, "KavrinoCobranca", UD::ItauStored, UFF::ItauAccountDigit,
     UB::TitleDigit},
    {"TKavrinoBanco341Safra", "KavrinoCobItauSafra", "341", kItau, "KavrinoCobrancaItauSafra", UD::ItauStoredAgency,
     UFF::ItauStandard, UB::TitleDigit},
};

// The engine's 409 layout under the row's bank code (the code each title is checked against).
layout::BankLayout layout_of(const UnibancoClassRow& row) {
    layout::BankLayout l = *layout::cnab400_layout("409");
    // Only the code changes; the rest of the 409 layout is kept as it is.
    l.code = row.code;
    return l;
}

RetornoComo reader_of(const UnibancoClassRow& row) {
    // The parsed layout is 409, but titles are matched against the row's code and read with the
    // row's model profile.
    return RetornoComo{"409", row.code, row.bank_name, &family_model(row.model)};
}

// The class of row I: stateless, every operation reads its row.
template <std::size_t I>
class UnibancoClass : public TPersistent {
public:
    static constexpr const UnibancoClassRow& row = kRows[I];
    static constexpr std::string_view bank = row.code;

    // Declares the operations defined after the class, each of which forwards to itau_safra with
    // one of the row's rules.
    CB_BANK_PLUGIN_OPERATIONS
    static std::string GetNomeBanco();

    static bool LerRetorno(TcbCobranca& batch, LinhasRetorno lines) {
        return ler_retorno(reader_of(row), batch, lines);
    }
    // Writes CNAB 400 without asking remessa_frame_writes; GerarRemessa calls it only after that
    // check passes.
    static bool GerarRemessaCNAB400(TcbCobranca& batch, TStringList& list) {
        return gerar_remessa_400(layout_of(row), row.bank_name, family_model(row.model), batch, list);
    }
};

template <std::size_t I>
std::string UnibancoClass<I>::GetNomeBanco() {
    return std::string(row.bank_name);
}

template <std::size_t I>
std::string UnibancoClass<I>::CalcularDigitoNossoNumero(const TcbTitulo& t) {
    // The row's digit rule and model profile decide the result inside itau_safra::check_digit.
    return itau_safra::check_digit(row.digit, family_model(row.model), t);
}

template <std::size_t I>
std::string UnibancoClass<I>::GetCampoLivreCodigoBarra(const TcbTitulo& t) {
    return itau_safra::free_field(row.free_field, family_model(row.model), t);
}

template <std::size_t I>
void UnibancoClass<I>::FormatarBoleto(const TcbTitulo& t, std::string& agencia, std::string& nosso,
                                      std::string& carteira, std::string& especie) {
    // Fills the caller's four texts according to the row's boleto rule.
    itau_safra::boleto_texts(row.boleto, family_model(row.model), t, agencia, nosso, carteira, especie);
}

// A layout other than CNAB 400 writes nothing, leaves the list and answers false.
template <std::size_t I>
bool UnibancoClass<I>::GerarRemessa(TcbCobranca& batch, TStringList& list) {
    if (!remessa_frame_writes("409", row.bank_name, batch.LayoutArquivo, &list)) return false;
    return GerarRemessaCNAB400(batch, list);
}

template <std::size_t I>
TClass UnibancoClass<I>::StaticClass() {
    return family_class<UnibancoClass<I>>();
}

}  // namespace

std::span<const UnibancoClassRow> unibanco_family() { return kRows; }

// Instantiates UnibancoClass for every row index and hands them all to register_family.
void register_unibanco_family() { register_family<UnibancoClass>(std::make_index_sequence<std::size(kRows)>()); }

}  // namespace billing::clients
