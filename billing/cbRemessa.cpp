/*
 * Chooses a remittance writer for a bank and a batch layout, then drives it over the batch's
 * titles into a string list. gerar_remessa wraps the list in a ListSink and asks remessa_writer
 * for a CNAB 240 or CNAB 400 writer. It then hands that writer to write_list, which calls header
 * with the first title, detail for each title in order, and trailer last. escrever_titulo puts
 * each title's position and nosso número in front of that title's errors, but leaves errors about
 * the batch's own fields unchanged.
 */
#include "billing/cbRemessa.h"

#include "billing/TitleJson.h"
#include "billing/cbBancos.h"
#include "billing/cbRemessa240.h"
#include "billing/cbRemessa400.h"

namespace billing {

void escrever_titulo(RemessaWriter& writer, const TcbTitulo& titulo, int index) {
    try {
        if (index == 0) writer.header(titulo);
        writer.detail(titulo);
    } catch (const ECampoDoLote&) {
        throw;
    } catch (Exception& e) {
        // Puts titulo_em_lote's text for this index and nosso número in front of the writer's own
        // message, then rethrows the same exception object.
        e.SetMessage(titulo_em_lote(index, titulo.NossoNumero()) + e.Message());
        throw;
    }
}

bool write_list(RemessaWriter& writer, const ModelProfile& profile, TcbCobranca& batch, TStringList& list) {
    list.Clear();
    try {
        // no_titles never returns, so an empty batch raises here and never reaches the trailer.
        if (batch.Titulos.Count() == 0) writer.no_titles();
        for (int i = 0; i < batch.Titulos.Count(); ++i) escrever_titulo(writer, GetTitulo(profile, batch.Titulos, i), i);
    } catch (const Exception&) {
        // The list already holds the lines of the titles before the failing one; writers that
        // answer all_or_nothing drop them.
        if (writer.all_or_nothing()) list.Clear();
        throw;
    }
    // Runs only after every detail succeeded, because the writers size their trailers from the
    // titles they counted in detail.
    writer.trailer();
    return true;
}

std::unique_ptr<RemessaWriter> remessa_writer(std::string_view code, std::string_view name, const TcbCobranca& batch,
                                              LineSink& out, TStringList* list) {
    // Only a laCNAB240 batch at a bank whose frame is Cnab240And400 gets the CNAB 240 writer;
    // every other case goes through the frame's CNAB 400 rules below.
    if (batch.LayoutArquivo == laCNAB240 && layout::remessa_frame(code) == layout::Frame::Cnab240And400) {
        const layout::BankLayout240* layout = layout::cnab240_layout(code);
        if (layout == nullptr) {
            throw Exception(
                Format("A geração de arquivo de remessa no layout laCNAB240 não está disponível para o banco %s - %s",
                       {std::string(code), std::string(name)}));
        }
        return std::make_unique<Remessa240>(*layout, name, batch, out);
    }
    // The frame check may raise, and for an Only400 bank it clears `list` first; False means the
    // frame does not write this layout.
    if (!remessa_frame_writes(code, name, batch.LayoutArquivo, list)) return nullptr;
    return std::make_unique<Remessa400>(*layout::cnab400_layout(code), name, batch, out);
}

bool gerar_remessa(std::string_view code, TcbCobranca& batch, TStringList& list) {
    const std::string_view name = bank_row(code).name;
    ListSink sink(list);
    const std::unique_ptr<RemessaWriter> writer = remessa_writer(code, name, batch, sink, &list);
    // No writer means False, and write_list is skipped, so the list is not cleared.
    if (writer == nullptr) return false;
    return write_list(*writer, engine_profile(), batch, list);
}

}  // namespace billing
