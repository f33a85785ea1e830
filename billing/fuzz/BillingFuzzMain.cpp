// libFuzzer target over what the boleto engine reads from outside: a title
// and a batch as JSON (the batch written out by the bank's remittance
// writer) and a return file read by an engine bank's or a client bank
// class's LerRetorno. Any input must end in a result or in Exception (or
// the JSON library's parse errors), never a crash, a hang, a runaway
// allocation or another exception.
//
// The first line says what the rest is: "title" (also made into the boleto
// of its bank by the engine's class), "boleto NAME" (a title made into a
// boleto by the named bank class), "batch CODE" (written in CNAB 400) or
// "batch CODE 240", "return CODE" (an engine bank's reader), "class NAME" (a
// client bank class's reader); a line naming no bank or class reads nothing.
// A boleto that is made must hold together: a 44-digit bar code of the
// class's bank whose general digit is right, and the 47-digit typed line of
// that bar code with its three modulo-10 digits.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "billing/BarCode.h"
#include "billing/BatchStream.h"
#include "billing/Startup.h"
#include "billing/TitleJson.h"
#include "billing/cbBancos.h"
#include "billing/cbPlugin.h"
#include "billing/cbRemessa.h"
#include "billing/cbRetorno400.h"
#include "billing/ModelProfile.h"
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

bool digits(std::string_view text, std::size_t count) {
    if (text.size() != count) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The modulo-10 digit of a typed line's field (weights 2 and 1 from the right).
char modulo10(std::string_view field) {
    int sum = 0, weight = 2;
    for (std::size_t n = field.size(); n-- > 0;) {
        int product = (field[n] - '0') * weight;
        sum += product / 10 + product % 10;
        weight = 3 - weight;
    }
    return char('0' + (10 - sum % 10) % 10);
}

// The bar code and typed line hold together, whatever the class computed.
void check_codes(const billing::BoletoCodes& codes, std::string_view bank) {
    const std::string& bar = codes.codigo_barras;
    const std::string& line = codes.linha_digitavel;
    if (!digits(bar, 44) || !digits(line, 47)) __builtin_trap();
    if (bar.compare(0, 3, bank) != 0) __builtin_trap();
    if (billing::digito_geral(bar.substr(0, 4) + bar.substr(5)) != bar[4]) __builtin_trap();
    if (billing::linha_digitavel(bar) != line) __builtin_trap();
    const std::string field1 = bar.substr(0, 4) + bar.substr(19, 5);
    const std::string field2 = bar.substr(24, 10), field3 = bar.substr(34, 10);
    if (line.compare(0, 9, field1) != 0 || line[9] != modulo10(field1)) __builtin_trap();
    if (line.compare(10, 10, field2) != 0 || line[20] != modulo10(field2)) __builtin_trap();
    if (line.compare(21, 10, field3) != 0 || line[31] != modulo10(field3)) __builtin_trap();
    if (line[32] != bar[4] || line.compare(33, 14, bar, 5, 14) != 0) __builtin_trap();
}

// The boleto of a title as a bank class makes it: the class's check of the
// fields, its texts, its free field, then the codes.
void boleto(TcbTitulo& t, TClass cls) {
    const auto* campo_livre = billing::find_operation<billing::SigTitulo>(cls, "GetCampoLivreCodigoBarra");
    const auto* formatar = billing::find_operation<billing::SigFormatarBoleto>(cls, "FormatarBoleto");
    if (campo_livre == nullptr || formatar == nullptr) return;
    try {
        billing::verificar_campos_boleto(t, [&](const TcbTitulo& x) { return (*campo_livre)(x); });
        std::string agencia, nosso, carteira, especie;
        (*formatar)(t, agencia, nosso, carteira, especie);
        const std::string bank = Formatar(t.Cedente().ContaBancaria().Banco().Codigo(), 3, false, '0');
        const billing::BoletoCodes codes =
            billing::montar_codigos(bank, (*campo_livre)(t), t.DataVencimento(), t.ValorDocumento());
        check_codes(codes, bank);
    } catch (const Exception&) {
    }
}

void title(std::string_view text) {
    try {
        TcbTitulo t;
        billing::titulo_from_json(billing::parse_json(text), t);
        (void)billing::titulo_to_json(t).dump();
        const std::string bank = t.Cedente().ContaBancaria().Banco().Codigo();
        const std::string name = billing::plugin_class_name(billing::engine_profile(), billing::Lookup::Digito, bank);
        if (const TClass cls = name.empty() ? nullptr : GetClass(name)) boleto(t, cls);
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
    } else if (what == "boleto") {
        if (const TClass cls = GetClass(name)) {
            try {
                TcbTitulo t;
                billing::titulo_from_json(billing::parse_json(text), t);
                boleto(t, cls);
            } catch (const Exception&) {
            } catch (const nlohmann::json::exception&) {
            }
        }
    }
    return 0;
}
