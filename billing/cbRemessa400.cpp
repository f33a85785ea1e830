/*
 * Builds fixed-width remittance records from layout rows and writes CNAB 400 files. write_record
 * starts each record as blanks and fills each row according to its mark: a literal, a repeated
 * fill character, a date, a time, a cents value, or a number or text taken from a RecordValues.
 * RecordValues turns refused, missing, too-long or out-of-range values into messages, raising
 * ECampoDoLote for the batch's own fields. TitleValues supplies one title's values, or the
 * trailer's counters. Remessa400 writes a header, one detail per title numbered from 2, and a
 * trailer with the count and total. remessa_frame_writes decides, from each bank's frame, whether
 * this writer runs.
 */
#include "billing/cbRemessa400.h"

#include "billing/BarCode.h"
#include "billing/cbBancos.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace billing {

using layout::Kind;
using layout::Mark;
using layout::Row;
using layout::Source;

namespace {

// Powers of ten from 10^0 to 10^18: each one that fits in int64.
constexpr std::int64_t kPow10[] = {1,           10,           100,           1000,           10000,
                                   100000,      1000000,      10000000,      100000000,      1000000000,
                                   10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                   1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000};

// The highest record sequence number: six digits.
constexpr int kMaxSequencia = 999999;

bool fits(std::int64_t value, int digits) {
    // Negative values never fit. From 19 digits up, any non-negative int64 fits because int64's
    // maximum has 19 digits. For example, fits(99999, 5) is true and fits(100000, 5) is false.
    return value >= 0 && (digits >= 19 || value < kPow10[digits]);
}

// Names, addresses and instructions: texts that a record may shorten. Every
// other field is a number or code and is refused rather than cut.
bool texto_livre(Source s) {
    switch (s) {
        case Source::CedenteNome:
        case Source::NomeBanco:
        case Source::Instrucoes:
        case Source::SacadoNome:
        case Source::SacadoEndereco:
        case Source::SacadoEnderecoCompleto:
        case Source::SacadoBairro:
        case Source::SacadoCidade:
            return true;
        default:
            return false;
    }
}

// Writes Formatar of value at the row's place in line.
void put_formatted(std::string& line, const Row& row, std::string_view value) {
    // Lb and L0 align left, and R0 and L0 fill with zeros; any other mark reaching here aligns
    // right and pads with blanks.
    const bool left = row.mark == Mark::Lb || row.mark == Mark::L0;
    const char fill = row.mark == Mark::R0 || row.mark == Mark::L0 ? '0' : ' ';
    // Only free text is cut to the width; numbers and codes go through Formatar, which is not told
    // to cut, so an overlong value surfaces as the ECampoNaoCabe that write_record catches.
    const std::string f = texto_livre(row.source) ? formatar_cortando(value, row.width, left, fill)
                                                   : Formatar(value, row.width, left, fill);
    // Guards the replace below: a result of the wrong size would shift every later position in the
    // record.
    if (static_cast<int>(f.size()) != row.width) throw Exception("Campo de largura inesperada na remessa");
    // Layout positions are 1-based, so position 1 is index 0.
    line.replace(static_cast<std::size_t>(row.first - 1), f.size(), f);
}

void put_digits(std::string& line, const Row& row, std::int64_t value) {
    char* out = line.data() + row.first - 1;
    // Fills from the last position backwards, which zero-pads the number: 1234 in a 6-wide row
    // becomes "001234". The caller has already checked fits, so no high digit is lost.
    for (int i = row.width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The years a ddmmyy field holds: a return file's two-digit years above 69
// are read as 19xx, the others as 20xx.
constexpr Word kFirstShortYear = 1970;
// A six-position date can hold only years 1970 to 2069; the check in put_date refuses years
// outside that range instead of wrapping them.
constexpr Word kLastShortYear = 2069;

// ddmmyy, or ddmmyyyy in an 8-position row; a zero date writes the row's
// literal (the bank's "no date"). A row without one needs its date: a zero
// date there is refused, never written as the zero date 30/12/1899.
void put_date(std::string& line, const Row& row, TDateTime date, const RecordValues& values) {
    if (date == 0) {
        // A zero date in a row with an empty literal raises through missing, which always throws,
        // so the replace runs only with a literal.
        if (row.text.empty()) values.missing(row);
        line.replace(static_cast<std::size_t>(row.first - 1), row.text.size(), row.text);
        return;
    }
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    // Only the six-position form is range-checked; an 8-position row keeps the year's last four
    // digits.
    if (row.width != 8 && (y < kFirstShortYear || y > kLastShortYear)) values.date_out_of_range(row, date);
    // ddmmyy[yy], each part its last digits.
    char buf[8];
    auto digits = [](char* out, unsigned v, int n) {
        for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
    };
    // The day, month and year are each written as their last digits, zero-padded: the day and
    // month in two digits, the year in two or four according to the row width.
    digits(buf, d, 2);
    digits(buf + 2, m, 2);
    digits(buf + 4, y, row.width == 8 ? 4 : 2);
    line.replace(static_cast<std::size_t>(row.first - 1), static_cast<std::size_t>(row.width), buf,
                 static_cast<std::size_t>(row.width));
}

void put_time(std::string& line, const Row& row, TDateTime date) {
    Word h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(date, h, m, s, ms);
    char buf[16];
    // Writes hhmmss into the row's first six positions; each part is taken modulo 100, so it never
    // spills past two digits.
    std::snprintf(buf, sizeof buf, "%02u%02u%02u", unsigned(h) % 100, unsigned(m) % 100, unsigned(s) % 100);
    line.replace(static_cast<std::size_t>(row.first - 1), 6, buf, 6);
}

// Person kinds map to the two-digit codes "01", "02" and "03"; any other value yields empty text.
std::string inscricao(TTipoInscricao kind) {
    switch (kind) {
        case tiPessoaFisica: return "01";
        case tiPessoaJuridica: return "02";
        case tiOutro: return "03";
    }
    return {};
}

// Formatar's text of a value, as wide as it comes (its cleaned characters).
std::string cleaned(std::string_view value) {
    // Formatar is applied at the value's own width, left-aligned, and trailing blanks are removed,
    // so the result is never longer than the input.
    std::string s = Formatar(value, static_cast<int>(value.size()), true, ' ');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The parts joined by single blanks.
std::string join(std::initializer_list<std::string_view> parts) {
    // Empty parts still add their separator: joining "a", "" and "b" gives "a  b".
    std::string s;
    bool first = true;
    for (std::string_view p : parts) {
        if (!first) s += ' ';
        s += p;
        first = false;
    }
    return s;
}

// The values of one record: a title (none for the trailer) and the file's counters.
class TitleValues final : public RecordValues {
public:
    // The count and total matter only to the trailer; header and detail records pass 0 and a zero
    // Currency.
    TitleValues(const TcbCobranca& batch, const TcbTitulo* titulo, int sequencia, int quantidade, Currency total)
        : batch_(batch), t_(titulo), sequencia_(sequencia), quantidade_(quantidade), total_(total) {}

    // Set by the caller after construction; they answer the Ocorrencia and Especie sources.
    std::string ocorrencia;
    std::string especie;

    const TcbTitulo* titulo_ptr() const override { return t_; }

    std::string text(Source s) const override {
        // The title is fetched before the switch, so every text source, even one not about the
        // title, raises in a record without a title.
        const TcbTitulo& t = titulo();
        const TcbCedente& c = t.Cedente();
        const TcbContaBancaria& conta = c.ContaBancaria();
        const TcbPessoa& p = t.Sacado();
        const TcbEndereco& e = p.Endereco();
        switch (s) {
            case Source::CedenteInscricao: return inscricao(c.TipoInscricao());
            case Source::CedenteCPFCGC: return c.NumeroCPFCGC();
            case Source::CedenteNome: return c.Nome();
            case Source::CodigoCedente: return c.CodigoCedente();
            case Source::DigitoCodigoCedente: return c.DigitoCodigoCedente();
            case Source::CodigoCedenteComDigito: return c.CodigoCedente() + c.DigitoCodigoCedente();
            case Source::CodigoAgencia: return conta.CodigoAgencia();
            case Source::DigitoAgencia: return conta.DigitoAgencia();
            case Source::NumeroConta: return conta.NumeroConta();
            case Source::DigitoConta: return conta.DigitoConta();
            case Source::CodigoBanco: return conta.Banco().Codigo();
            case Source::NomeBanco: return conta.Banco().Nome();
            case Source::CedenteRegistro: return registro(c);
            case Source::SeuNumero: return t.SeuNumero();
            case Source::NossoNumero: return t.NossoNumero();
            case Source::DigitoNossoNumero: return t.DigitoNossoNumero();
            case Source::NumeroDocumento: return t.NumeroDocumento();
            case Source::Carteira: return t.Carteira();
            case Source::Ocorrencia: return ocorrencia;
            case Source::Especie: return especie;
            // Only adSim gives "A"; any other acceptance value gives "N".
            case Source::Aceite: return t.AceiteDocumento() == adSim ? "A" : "N";
            case Source::Instrucoes: return t.Instrucoes()->Text();
            case Source::DiasProtesto: return dias_protesto(t);
            case Source::SacadoInscricao: return inscricao(p.TipoInscricao());
            case Source::SacadoCPFCGC: return p.NumeroCPFCGC();
            case Source::SacadoNome: return p.Nome();
            case Source::SacadoEndereco: return join({e.Rua(), e.Numero(), e.Complemento()});
            case Source::SacadoEnderecoCompleto:
                return join({e.Rua(), e.Numero(), e.Complemento(), e.Bairro(), e.Cidade(), e.Estado()});
            case Source::SacadoBairro: return e.Bairro();
            case Source::SacadoCEP: return e.CEP();
            case Source::SacadoCidade: return e.Cidade();
            case Source::SacadoEstado: return e.Estado();
            case Source::SacadoRegistro: return registro(p);
            // A row whose source is not a text source of this class raises rather than writing
            // blanks.
            default: throw Exception("Campo de texto desconhecido na remessa");
        }
    }

    TDateTime date(Source s) const override {
        switch (s) {
            // Only DataArquivo comes from the batch; every other date needs a title.
            case Source::DataArquivo: return batch_.DataArquivo;
            case Source::DataProcessamento: return titulo().DataProcessamento();
            case Source::DataVencimento: return titulo().DataVencimento();
            case Source::DataDocumento: return titulo().DataDocumento();
            case Source::DataDesconto: return titulo().DataDesconto();
            default: throw Exception("Campo de data desconhecido na remessa");
        }
    }

    Currency money(Source s) const override {
        switch (s) {
            // ValorTotal is the running total passed to the constructor, so it is nonzero only in
            // the trailer.
            case Source::ValorTotal: return total_;
            case Source::ValorDocumento: return titulo().ValorDocumento();
            case Source::ValorMoraJuros: return titulo().ValorMoraJuros();
            case Source::ValorDesconto: return titulo().ValorDesconto();
            case Source::ValorIOF: return titulo().ValorIOF();
            case Source::ValorAbatimento: return titulo().ValorAbatimento();
            default: throw Exception("Campo de valor desconhecido na remessa");
        }
    }

    std::int64_t integer(Source s) const override {
        switch (s) {
            // NumeroArquivo comes from the batch, so refusing it raises ECampoDoLote (see
            // from_batch).
            case Source::NumeroArquivo: return batch_.NumeroArquivo;
            case Source::Sequencia: return sequencia_;
            case Source::QuantidadeTitulos: return quantidade_;
            default: throw Exception("Campo numérico desconhecido na remessa");
        }
    }

    [[noreturn]] void refuse(const Row& row, std::string_view shown) const override {
        const std::string what(layout::source_name(row.source));
        const std::string digits = std::to_string(row.width);
        // A money field in a title's record names that title; the text shown starts with '-' when
        // the amount is negative.
        if (t_ != nullptr && layout::source_kind(row.source) == Kind::Money) {
            if (!shown.empty() && shown[0] == '-') {
                throw Exception(Format("O valor %s de %s do título de nosso número %s é negativo",
                                       {std::string(shown), what, t_->NossoNumero()}));
            }
            throw Exception(Format("O valor %s de %s do título de nosso número %s não cabe em %s dígitos (posições %d a %d)",
                                   {std::string(shown), what, t_->NossoNumero(), digits, row.first, row.last}));
        }
        const std::string message =
            !shown.empty() && shown[0] == '-'
                ? Format("O valor %s de %s da remessa é negativo", {std::string(shown), what})
                : Format("O valor %s de %s da remessa não cabe em %s dígitos (posições %d a %d)",
                         {std::string(shown), what, digits, row.first, row.last});
        // Batch fields raise ECampoDoLote, which escrever_titulo passes on without naming the
        // first title.
        if (from_batch(row.source)) throw ECampoDoLote(message);
        throw Exception(message);
    }

private:
    const TcbTitulo& titulo() const {
        if (t_ == nullptr) throw Exception("Campo de título em registro sem título");
        return *t_;
    }

    // Banks 275 and 356: a person's eleven-digit CPF as its first nine digits,
    // "000" and its last two (a shorter one right-aligned with zeros first);
    // any other number over 14 positions. A number that cannot fit 14
    // positions is refused rather than cut.
    std::string registro(const TcbPessoa& p) const {
        // The length is measured after cleaning, and anything over 14 characters is refused
        // instead of being truncated.
        const std::string n = cleaned(p.NumeroCPFCGC());
        if (n.size() > 14) {
            throw Exception(Format("O CPF/CNPJ %s do título de nosso número %s tem mais de 14 dígitos",
                                   {p.NumeroCPFCGC(), titulo().NossoNumero()}));
        }
        // A CPF of up to 11 characters is zero-padded first: "123" becomes "00000000123", and the
        // result is "000000001" + "000" + "23".
        if (p.TipoInscricao() == tiPessoaFisica && n.size() <= 11) {
            const std::string d = Formatar(n, 11, false, '0');
            return d.substr(0, 9) + "000" + d.substr(9, 2);
        }
        return n;
    }

    // Banks 275 and 356: whole days from the due date to the protest date;
    // "00" below 4 days and for a title without a protest date.
    static std::string dias_protesto(const TcbTitulo& t) {
        if (t.DataProtesto() == 0) return "00";
        // Absolute difference, so a protest date before the due date also counts; 10.6 days
        // truncates to 10.
        const double days = std::trunc(std::fabs(t.DataProtesto() - t.DataVencimento()));
        // Below 4 days gives "00". Values 4 to 99 come back unpadded, and the row's formatting
        // pads them.
        if (days < 4) return "00";
        if (days >= 100) {
            throw Exception(Format("O prazo de protesto de %s dias do título de nosso número %s não cabe em 2 dígitos",
                                   {std::to_string(static_cast<std::int64_t>(std::fmin(days, 1e15))), t.NossoNumero()}));
        }
        return std::to_string(static_cast<int>(days));
    }

    const TcbCobranca& batch_;
    const TcbTitulo* t_;
    int sequencia_;
    int quantidade_;
    Currency total_;
};

std::string codigo3(std::string_view code) { return Formatar(code, 3, false, '0'); }

}  // namespace

// The batch's own fields are exactly DataArquivo and NumeroArquivo.
bool RecordValues::from_batch(layout::Source source) const {
    return source == Source::DataArquivo || source == Source::NumeroArquivo;
}

void RecordValues::missing(const layout::Row& row) const {
    const std::string what(layout::source_name(row.source));
    // Always throws: ECampoDoLote for batch fields, and a message with the row's positions
    // otherwise.
    if (from_batch(row.source)) throw ECampoDoLote(Format("Falta %s do lote, que a remessa exige", {what}));
    throw Exception(Format("Falta %s, que o registro da remessa exige (posições %d a %d)", {what, row.first, row.last}));
}

void RecordValues::too_long(const layout::Row& row, const ECampoNaoCabe& e) const {
    // Quotes the value that did not fit, as carried by ECampoNaoCabe, together with the field's
    // width and positions.
    throw Exception(Format("O valor \"%s\" de %s não cabe nas %d posições do campo (%d a %d)",
                           {e.Valor(), std::string(layout::source_name(row.source)), row.width, row.first, row.last}));
}

void RecordValues::date_out_of_range(const layout::Row& row, TDateTime date) const {
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    char shown[32];
    // Shows the refused date in year-month-day form next to the 1970 to 2069 range.
    std::snprintf(shown, sizeof shown, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
    const std::string message =
        Format("A data %s de %s não cabe no campo ddmmaa (posições %d a %d), que vai de %d a %d",
               {std::string(shown), std::string(layout::source_name(row.source)), row.first, row.last,
                int(kFirstShortYear), int(kLastShortYear)});
    if (from_batch(row.source)) throw ECampoDoLote(message);
    throw Exception(message);
}

// A listed source must not be blank after trimming. NossoNumero is required unless the bank issues
// the slip (ebBancoEmite), and it is always required in a record without a title.
bool campo_obrigatorio(layout::Source source, const TcbTitulo* titulo) {
    switch (source) {
        case Source::CedenteCPFCGC:
        case Source::CedenteNome:
        case Source::CodigoCedente:
        case Source::CodigoCedenteComDigito:
        case Source::CodigoAgencia:
        case Source::NumeroConta:
        case Source::CodigoBanco:
        case Source::CedenteRegistro:
        case Source::Carteira:
        case Source::SacadoCPFCGC:
        case Source::SacadoNome:
        case Source::SacadoRegistro:
            return true;
        case Source::NossoNumero:
            return titulo == nullptr || titulo->EmissaoBoleto() != ebBancoEmite;
        default:
            return false;
    }
}

std::unique_ptr<RecordValues> title_values(const TcbCobranca& batch, const TcbTitulo* titulo, int sequencia,
                                           std::string ocorrencia, std::string especie) {
    // Header and detail values carry a zero count and total; the caller's movement and especie
    // codes fill the two public fields.
    auto v = std::make_unique<TitleValues>(batch, titulo, sequencia, 0, Currency());
    v->ocorrencia = std::move(ocorrencia);
    v->especie = std::move(especie);
    return v;
}

void write_record(const layout::Record& rec, const RecordValues& values, std::string& line) {
    // The record starts as blanks of its full width, so any position no row covers stays blank.
    // Rows are applied in order, so a later row overwrites an overlapping earlier one.
    line.assign(static_cast<std::size_t>(rec.width), ' ');
    for (const Row& row : rec.Rows()) {
        switch (row.mark) {
            case Mark::Text:
                // A literal is copied at its own length, not at the row width.
                line.replace(static_cast<std::size_t>(row.first - 1), row.text.size(), row.text);
                break;
            case Mark::Fill:
                // Repeats the row's fill character across the whole row width.
                line.replace(static_cast<std::size_t>(row.first - 1), static_cast<std::size_t>(row.width),
                             static_cast<std::size_t>(row.width), row.fill);
                break;
            case Mark::Date:
            case Mark::Date8:
                // Both date marks go through put_date, which chooses the eight-digit form by the
                // row width, not by the mark.
                put_date(line, row, values.date(row.source), values);
                break;
            case Mark::Time:
                put_time(line, row, values.date(row.source));
                break;
            case Mark::Cents: {
                const Currency value = values.money(row.source);
                // The amount is checked in cents before it is written, since put_digits would
                // silently drop high digits. For example, 1234.56 becomes 123456, written as
                // "0000000123456" in 13 positions.
                const std::int64_t c = value.ToCents();
                if (!fits(c, row.width)) values.refuse(row, CurrToStr(value));
                put_digits(line, row, c);
                break;
            }
            default:
                // Integers are checked with fits and then formatted through put_formatted, so the
                // row's alignment and fill apply to them.
                if (layout::source_kind(row.source) == Kind::Integer) {
                    const std::int64_t n = values.integer(row.source);
                    if (!fits(n, row.width)) values.refuse(row, std::to_string(n));
                    put_formatted(line, row, std::to_string(n));
                } else {
                    const std::string text = values.text(row.source);
                    // A required field that is blank after trimming is refused before any
                    // formatting.
                    if (campo_obrigatorio(row.source, values.titulo_ptr()) && Trim(text).empty()) values.missing(row);
                    try {
                        put_formatted(line, row, text);
                    } catch (const ECampoNaoCabe& e) {
                        // Turns an overflow into a message naming the field, its width and its
                        // positions; too_long always throws.
                        values.too_long(row, e);
                    }
                }
        }
    }
    // A row reaching past the record's end would lengthen the line, so the final width is checked
    // once more.
    if (static_cast<int>(line.size()) != rec.width) throw Exception("Registro de largura inesperada na remessa");
}

// ---------------------------------------------------------------------------

Remessa400::Remessa400(const layout::BankLayout& layout, std::string_view name, const TcbCobranca& batch,
                       LineSink& out)
    : layout_(layout), name_(name), batch_(batch), out_(out) {
    // The trailer's ValorTotal row sets how many digits the running total may reach; with no such
    // row it stays 0 and detail skips that check.
    for (const Row& row : layout.trailer.Rows()) {
        if (row.source == Source::ValorTotal) total_digits_ = row.width;
    }
}

void Remessa400::header(const TcbTitulo& first) {
    // The header is record 1 and carries the first title's values.
    TitleValues v(batch_, &first, 1, 0, Currency());
    write_record(layout_.header, v, line_);
    out_.line(line_);
}

void Remessa400::detail(const TcbTitulo& t) {
    const std::string code(layout_.code);
    // Bank codes are compared in three-digit form, so a title of another bank is refused before
    // its record is built.
    if (codigo3(t.Cedente().ContaBancaria().Banco().Codigo()) != codigo3(code)) {
        throw Exception(Format("Titulo não pertence ao banco %s - %s", {code, name_}));
    }

    // Details are numbered from 2 after the header: the first title is 2 and the third is 4.
    TitleValues v(batch_, &t, titles_ + 2, 0, Currency());
    // A matching ocorrencia entry gives its code; otherwise the layout's policy either gives an
    // empty code or raises one of three messages.
    v.ocorrencia = [&]() -> std::string {
        for (const layout::OcorrenciaCode& o : layout_.ocorrencias) {
            if (o.value == t.TipoOcorrencia()) return std::string(o.code);
        }
        switch (layout_.unknown_ocorrencia) {
            case layout::UnknownOcorrencia::EmptyCode:
                return {};
            case layout::UnknownOcorrencia::RaiseBanco:
                throw Exception(Format("Ocorrência de remessa inválida ou não disponível para o banco %s - %s", {code, name_}));
            case layout::UnknownOcorrencia::RaiseTitulo:
                throw Exception(Format("Ocorrência inválida em remessa - Nosso número: %s / Seu número: %s",
                                       {t.NossoNumero(), t.SeuNumero()}));
            case layout::UnknownOcorrencia::RaiseNome:
                throw Exception(Format("Ocorrência não disponível para %s", {name_}));
        }
        return {};
    }();
    // Starts from the layout default; the loop does not stop at a match, so the last matching
    // especie entry wins.
    v.especie = std::string(layout_.especie_default);
    for (const layout::EspecieCode& e : layout_.especies) {
        if (e.value == t.EspecieDocumento()) v.especie = std::string(e.code);
    }

    // The detail and the trailer after it must both be numbered in six digits.
    if (titles_ + 3 > kMaxSequencia) {
        throw Exception(Format("O título de nosso número %s passa do limite de %s registros do arquivo",
                               {t.NossoNumero(), std::to_string(kMaxSequencia)}));
    }
    // The new total is checked before anything is written, so a refused title leaves total_
    // unchanged. A negative total skips this check.
    const Currency total = total_ + t.ValorDocumento();
    if (total_digits_ > 0 && total.ToCents() >= 0 && !fits(total.ToCents(), total_digits_)) {
        throw Exception(Format("O total dos títulos passa de %s dígitos no título de nosso número %s",
                               {std::to_string(total_digits_), t.NossoNumero()}));
    }
    // The layout's missing detail record is reported only after the title's own checks have
    // passed.
    if (!layout_.has_detail) {
        throw Exception(Format("O layout CNAB400 do registro de detalhe não está disponível para o banco %s - %s",
                               {code, name_}));
    }

    write_record(layout_.detail, v, line_);
    // Bank 341 gets an extra account-digit check after its record is built and before the line is
    // written.
    if (code == "341") verificar_digito_conta_341(t);
    out_.line(line_);
    // The counters advance only after the line is out, so a refused title adds nothing to the
    // count or the total.
    ++titles_;
    total_ = total;
}

void Remessa400::trailer() {
    // The trailer follows the last detail. With 3 titles, the header is 1, the details 2 to 4 and
    // the trailer 5, and it carries count 3 and the total.
    TitleValues v(batch_, nullptr, titles_ + 2, titles_, total_);
    write_record(layout_.trailer, v, line_);
    out_.line(line_);
}

// ---------------------------------------------------------------------------

void Remessa400::no_titles() const {
    // The list's own error, worded for a person: which list is empty.
    TcbTitulos none;
    try {
        // Reading index 0 of an empty title list raises EListError; its message is replaced and
        // the same exception is rethrown.
        GetTitulo(none, 0);
    } catch (EListError& e) {
        e.SetMessage("Não há títulos para gerar remessa: a lista \"Titulos\" do lote está vazia");
        throw;
    }
    throw Exception("Não há títulos para gerar remessa");  // not reached: the list raises first
}

bool gerar_remessa_400(const layout::BankLayout& layout, std::string_view name, const ModelProfile& profile,
                       TcbCobranca& batch, TStringList& list) {
    ListSink sink(list);
    Remessa400 writer(layout, name, batch, sink);
    return write_list(writer, profile, batch, list);
}

bool remessa_frame_writes(std::string_view code, std::string_view name, TLayoutArquivo layout, TStringList* list) {
    const std::string c(code);
    const std::string n(name);
    // Each bank's frame decides the answer: None always raises, and the others accept laCNAB400,
    // with Bradesco and Only400 raising on any other layout.
    switch (layout::remessa_frame(code)) {
        case layout::Frame::None:
            throw Exception(Format("Geração de arquivo remessa não está disponível para o banco %s - %s", {c, n}));
        case layout::Frame::Cnab400:
            return layout == laCNAB400;
        case layout::Frame::Cnab240And400:
            // A laCNAB240 batch at such a bank is taken by remessa_writer before this check, so
            // only laCNAB400 is answered here.
            return layout == laCNAB400;  // laCNAB240 goes to the CNAB 240 writer
        case layout::Frame::Bradesco:
            if (layout == laCNAB240) {
                throw Exception(Format(
                    "A geração de arquivo de remessa para o %s não está está disponível para o layout laCNAB240", {n}));
            }
            if (layout != laCNAB400) throw Exception("Layout de arquivo inválido. Diferente de laCNAB400");
            return true;
        case layout::Frame::Only400:
            if (layout != laCNAB400) {
                // Only this frame clears the caller's list before raising.
                if (list != nullptr) list->Clear();
                throw Exception(Format("CNAB400 é o único layout de cobrança disponível para o banco %s - %s", {c, n}));
            }
            return true;
        case layout::Frame::AnyLayout:
            return true;
    }
    // Reached only for a frame value outside the listed enumerators.
    return false;
}

bool gerar_remessa_cnab400(std::string_view code, TcbCobranca& batch, TStringList& list) {
    const std::string_view name = bank_row(code).name;
    // Goes straight to the bank's CNAB 400 layout without consulting the frame.
    return gerar_remessa_400(*layout::cnab400_layout(code), name, engine_profile(), batch, list);
}

}  // namespace billing
