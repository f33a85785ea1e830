// libFuzzer target over what the boleto engine reads from outside: a title
// and a batch as JSON (the batch written out by the bank's remittance
// writer) and a return file read by an engine bank's or a client bank
// class's LerRetorno. Any input must end in a result or in Exception (or
// the JSON library's parse errors), never a crash, a hang, a runaway
// allocation or another exception.
//
// The first line says what the rest is: "title", "batch CODE" (written in
// CNAB 400) or "batch CODE 240", "return CODE" (an engine bank's reader),
// "class NAME" (a client bank class's reader); a line naming no bank or
// class reads nothing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "billing/BatchStream.h"
#include "billing/Startup.h"
#include "billing/TitleJson.h"
#include "billing/cbBancos.h"
#include "billing/cbPlugin.h"
#include "billing/cbRemessa.h"
#include "billing/cbRetorno400.h"
#include "billing/clients/Startup.h"
#include "platform/core/ClassInfo.h"
#include "platform/core/Streams.h"

namespace {

struct Units {
    Units() {
        billing::unit_startup();
        billing::clients::unit_startup();
    }
};

// The lines a remittance writer writes, dropped: only the writing counts.
class NoLines final : public billing::LineSink {
public:
    void line(std::string_view text) override { bytes_ += text.size(); }

private:
    std::size_t bytes_ = 0;
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

void title(std::string_view text) {
    try {
        TcbTitulo t;
        billing::titulo_from_json(billing::parse_json(text), t);
        (void)billing::titulo_to_json(t).dump();
    } catch (const Exception&) {
    } catch (const nlohmann::json::exception&) {
    }
    try {
        TcbTitulo t;
        std::size_t used = 0;
        if (billing::titulo_from_json_text(text, t, &used) && used > text.size()) __builtin_trap();
    } catch (const Exception&) {
    }
}

// One pass as the remittance command makes it: the fast reading when it
// takes the document, else the streaming one.
void batch(std::string_view text, const billing::BankRow& bank, bool cnab240, bool fast) {
    std::istringstream in{std::string(text)};
    TcbCobranca cobranca;
    NoLines out;
    std::unique_ptr<billing::RemessaWriter> writer;
    nlohmann::json known = nlohmann::json::object();
    auto on_fields = [&](const TcbCobranca&) {
        if (writer) return;
        cobranca.LayoutArquivo = cnab240 ? laCNAB240 : laCNAB400;
        writer = billing::remessa_writer(bank.code, bank.name, cobranca, out);
        if (!writer) throw Exception("no writer");
    };
    auto on_title = [&](const TcbTitulo& t, int index) { billing::escrever_titulo(*writer, t, index); };
    try {
        billing::BatchStreamResult r;
        if (fast) {
            if (!billing::read_batch_fast(in, billing::engine_profile(), cobranca, known, on_fields, on_title, r))
                return;
        } else {
            r = billing::read_batch_stream(in, billing::engine_profile(), cobranca, known, on_fields, on_title);
        }
        if (!writer) return;
        if (r.titles == 0) writer->no_titles();
        writer->trailer();
    } catch (const Exception&) {
    } catch (const nlohmann::json::exception&) {
    }
}

void engine_return(std::string_view text, const billing::BankRow& bank) {
    const std::vector<std::string_view> lines = split_lines(text);
    try {
        TcbCobranca cobranca;
        billing::ler_retorno(bank.code, cobranca, lines);
        (void)billing::cobranca_to_json(cobranca).dump();
    } catch (const Exception&) {
    }
    try {
        TcbCobranca cobranca;
        TMemoryStream stream;
        stream.WriteBuffer(text.data(), int64_t(text.size()));
        stream.SetPosition(0);
        billing::StreamLines source(stream);
        std::string json;
        billing::ler_retorno(bank.code, cobranca, source,
                             [&](const TcbTitulo& t) { billing::append_titulo_json(t, 2, json); });
    } catch (const Exception&) {
    }
}

void client_return(std::string_view text, std::string_view class_name) {
    const TClass cls = GetClass(class_name);
    if (cls == nullptr) return;
    const auto* ler = billing::find_operation<billing::SigLerRetorno>(cls, "LerRetorno");
    if (ler == nullptr) return;
    const std::vector<std::string_view> lines = split_lines(text);
    try {
        TcbCobranca cobranca;
        (*ler)(cobranca, lines);
        (void)billing::cobranca_to_json(cobranca).dump();
    } catch (const Exception&) {
    }
}

// The engine bank of a three-digit code, or null.
const billing::BankRow* engine_bank(std::string_view code) {
    for (const billing::BankRow& row : billing::bank_table())
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Units units;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return 0;
    std::string_view head = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t blank = head.find(' ');
    const std::string_view what = head.substr(0, blank);
    const std::string_view name = blank == std::string_view::npos ? std::string_view() : head.substr(blank + 1);
    if (what == "title") {
        title(text);
    } else if (what == "batch") {
        const bool cnab240 = name.size() > 4 && name.substr(3) == " 240";
        if (const billing::BankRow* bank = engine_bank(name.substr(0, 3))) {
            batch(text, *bank, cnab240, true);
            batch(text, *bank, cnab240, false);
        }
    } else if (what == "return") {
        if (const billing::BankRow* bank = engine_bank(name)) engine_return(text, *bank);
    } else if (what == "class") {
        client_return(text, name);
    }
    return 0;
}
