/*
 * Defines three clients of bank 237 from a row table, each an instantiation of a class template
 * indexed by its row's position. Digit and free field go straight to TcbBanco237. Returns and
 * CNAB400 remittances use the row's title model and the bank's name, and boleto texts go through
 * boleto_237 after the row decides how the 11-character nosso número is built. Each class is
 * described on its first StaticClass call and registered in row order with its unit and "237".
 */
#include "billing/clients/BradescoFamily.h"

#include "billing/clients/FamilyClass.h"
#include "billing/cbBancos.h"
#include "billing/cbCob237.h"
#include "billing/cbLayouts.h"
#include "billing/cbRegras.h"
#include "billing/cbRemessa400.h"
#include "billing/cbRetorno400.h"

#include <utility>

namespace billing::clients {

namespace {

// Serves both as the code that files and boletos carry and as the key for the bank-name and layout
// lookups.
constexpr std::string_view kCode = "237";

constexpr BradescoClassRow kBradescoRows[] = {
    {"TTrelvaniBanco237", "TrelvaniCobBradescoUnicred", "TrelvaniCobrancaBradescoUnicred", BradescoBoleto::Engine},
    {"TQuembraBanco237", "QuembraCobBradescoUnicred", "QuembraCobrancaBradescoUnicred", BradescoBoleto::Engine},
    {"TBrevantaBanco237", "BrevantaCobBradesco", "", BradescoBoleto::AsStored},
};

template <std::size_t I>
class BradescoClass : public TPersistent {
public:
    static constexpr const BradescoClassRow& row = kBradescoRows[I];
    static constexpr std::string_view bank = kCode;

    CB_BANK_PLUGIN_OPERATIONS
    static std::string GetNomeBanco();

    static bool LerRetorno(TcbCobranca& batch, LinhasRetorno lines) {
        // The bank code is given twice, and the row's model unit selects the title model.
        return ler_retorno(RetornoComo{kCode, kCode, name(), &family_model(row.model)}, batch, lines);
    }
    static bool GerarRemessaCNAB400(TcbCobranca& batch, TStringList& list) {
        return gerar_remessa_400(*layout::cnab400_layout(kCode), name(), family_model(row.model), batch, list);
    }

private:
    // Looked up by bank code, so all three classes report the same name.
    static std::string name() { return std::string(bank_row(kCode).name); }
};

template <std::size_t I>
std::string BradescoClass<I>::GetNomeBanco() {
    return name();
}

template <std::size_t I>
std::string BradescoClass<I>::CalcularDigitoNossoNumero(const TcbTitulo& t) {
    return TcbBanco237::CalcularDigitoNossoNumero(t);
}

template <std::size_t I>
std::string BradescoClass<I>::GetCampoLivreCodigoBarra(const TcbTitulo& t) {
    return TcbBanco237::GetCampoLivreCodigoBarra(t);
}

template <std::size_t I>
void BradescoClass<I>::FormatarBoleto(const TcbTitulo& t, std::string& agencia, std::string& nosso,
                                      std::string& carteira, std::string& especie) {
    // AsStored trims, prefixes eleven zeros and keeps the last 11 characters, so "123" becomes
    // "00000000123". Engine rows pass the stored value through U with 11.
    const std::string nosso11 = row.boleto == BradescoBoleto::AsStored
                                    ? rules::last_chars("00000000000" + Trim(t.NossoNumero()), 11)
                                    : rules::U(t.NossoNumero(), 11);
    rules::boleto_237(t, nosso11, [&] { return DigitoNossoNumero(family_model(row.model), t); }, agencia, nosso,
                      carteira, especie);
}

template <std::size_t I>
bool BradescoClass<I>::GerarRemessa(TcbCobranca& batch, TStringList& list) {
    // The CNAB400 body is written only when remessa_frame_writes returns true; otherwise this
    // returns false without writing it.
    if (!remessa_frame_writes(kCode, name(), batch.LayoutArquivo, &list)) return false;
    return GerarRemessaCNAB400(batch, list);
}

template <std::size_t I>
TClass BradescoClass<I>::StaticClass() {
    // The description is built on the first call and the same pointer is returned afterwards.
    return family_class<BradescoClass<I>>();
}

}  // namespace

std::span<const BradescoClassRow> bradesco_family() { return kBradescoRows; }

// The index sequence 0, 1, 2 instantiates one BradescoClass per row and registers them in row
// order.
void register_bradesco_family() { register_family<BradescoClass>(std::make_index_sequence<std::size(kBradescoRows)>()); }

}  // namespace billing::clients
