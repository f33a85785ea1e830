/*
 * Writes CNAB 240 remittances: a file header and a batch header with the first title, a P and a Q
 * segment per title, then a batch trailer and a file trailer. Each record is built by write_record
 * from a layout record and a Values240. Values240 answers the sources only this layout has and
 * forwards every other source to the CNAB 400 title values, so both writers share their formatting
 * and refusal rules. Remessa240 counts the titles it writes, which gives the segment numbers and
 * the trailer counts. gerar_remessa_240 and gerar_remessa_cnab240 run it through write_list.
 */
#include "billing/cbRemessa240.h"

#include "billing/cbBancos.h"

#include <cmath>

namespace billing {

using layout::Source;

namespace {

// The highest record number in a batch: five digits.
constexpr int kMaxRegistroLote = 99999;

// Whole days from `from` to `to` when `to` lies after it, else 0.
std::int64_t days_after(TDateTime to, TDateTime from) {
    // Written as a negated comparison so that equal dates, an earlier `to` and a NaN difference
    // all give 0.
    if (!(to > from)) return 0;
    // trunc drops a partial day, so 3.75 days gives 3; the 1e15 cap keeps the cast within int64
    // range for absurd dates.
    return static_cast<std::int64_t>(std::fmin(std::trunc(to - from), 1e15));
}

// Right-aligned and zero-filled to three places, so "1" and "001" compare equal.
std::string codigo3_240(std::string_view code) { return Formatar(code, 3, false, '0'); }

// The values of a CNAB 240 record: the CNAB 400 writer's, and the codes and
// counts that only this layout has.
class Values240 final : public RecordValues {
public:
    // The base values come from title_values, with a zero title count and zero total; `registros`
    // feeds only QuantidadeRegistros in the trailers.
    Values240(const TcbCobranca& batch, const TcbTitulo* titulo, int sequencia, std::string movimento,
              std::string especie, std::string emissao = {}, int registros = 0)
        : base_(title_values(batch, titulo, sequencia, std::move(movimento), std::move(especie))),
          batch_(batch),
          t_(titulo),
          emissao_(std::move(emissao)),
          registros_(registros) {}

    std::string text(Source s) const override {
        switch (s) {
            case Source::SacadoInscricao240:
                // A value outside the three enumerators falls out of the inner switch to the same
                // "9" as tiOutro.
                switch (titulo().Sacado().TipoInscricao()) {
                    case tiPessoaFisica: return "1";
                    case tiPessoaJuridica: return "2";
                    case tiOutro: return "9";
                }
                return "9";
            case Source::DigitoAgenciaConta: {
                const TcbContaBancaria& conta = titulo().Cedente().ContaBancaria();
                // Runs Modulo11 over a 17-digit string: the agency zero-padded to 5 digits
                // followed by the account zero-padded to 12.
                return ::Modulo11(Formatar(conta.CodigoAgencia(), 5, false, '0') +
                                    Formatar(conta.NumeroConta(), 12, false, '0'),
                                9, false);
            }
            // AmbienteArquivo 2 marks a test file; any other value yields empty text, which
            // formatting pads with the row's fill.
            case Source::AmbienteTeste: return batch_.AmbienteArquivo == 2 ? "REMESSA-TESTE" : "";
            case Source::Emissao: return emissao_;
            case Source::CodigoJuros: return juros() ? "1" : "0";
            case Source::CodigoJurosCaixa: return juros() ? "1" : "4";
            case Source::CodigoDesconto: return desconto() ? "1" : "0";
            // A protest date after the due date gives "1"; any other protest date gives "3".
            case Source::CodigoProtesto: return titulo().DataProtesto() > titulo().DataVencimento() ? "1" : "3";
            // Same rule for the write-off date: after the due date gives "1", otherwise "2".
            case Source::CodigoBaixa: return titulo().DataBaixa() > titulo().DataVencimento() ? "1" : "2";
            default: return base_->text(s);
        }
    }

    TDateTime date(Source s) const override {
        switch (s) {
            // With no interest the date is zero, so put_date writes the row's literal, or raises
            // missing when the row has none.
            case Source::DataJuros: return juros() ? titulo().DataMoraJuros() : 0;
            case Source::DataDesconto240: return desconto() ? titulo().DataDesconto() : 0;
            case Source::DataDescontoCaixa:
                // This variant always carries a date: the discount date when there is a discount
                // and it is set, else the due date.
                return desconto() && titulo().DataDesconto() != 0 ? titulo().DataDesconto()
                                                                   : titulo().DataVencimento();
            default: return base_->date(s);
        }
    }

    Currency money(Source s) const override { return base_->money(s); }

    const TcbTitulo* titulo_ptr() const override { return t_; }

    std::int64_t integer(Source s) const override {
        switch (s) {
            // Day counts come from days_after, so a protest or write-off on or before the due date
            // counts 0.
            case Source::DiasProtesto240: return days_after(titulo().DataProtesto(), titulo().DataVencimento());
            case Source::DiasBaixa: return days_after(titulo().DataBaixa(), titulo().DataVencimento());
            case Source::QuantidadeRegistros: return registros_;
            default: return base_->integer(s);
        }
    }

    // Only the two day counts get messages naming the title here; every other source goes to the
    // base values, whose refuse always raises.
    [[noreturn]] void refuse(const layout::Row& row, std::string_view shown) const override {
        const std::string digits = std::to_string(row.width);
        if (row.source == Source::DiasProtesto240) {
            throw Exception(Format("O prazo de protesto de %s dias do título de nosso número %s não cabe em %s dígitos",
                                   {std::string(shown), titulo().NossoNumero(), digits}));
        }
        if (row.source == Source::DiasBaixa) {
            throw Exception(Format("O prazo de baixa de %s dias do título de nosso número %s não cabe em %s dígitos",
                                   {std::string(shown), titulo().NossoNumero(), digits}));
        }
        base_->refuse(row, shown);
        throw Exception("Campo recusado na remessa");  // not reached: refuse raises
    }

private:
    const TcbTitulo& titulo() const {
        // Trailer records are built with no title, so a trailer row asking for a title field
        // raises here.
        if (t_ == nullptr) throw Exception("Campo de título em registro sem título");
        return *t_;
    }
    // Only a positive amount counts; a zero or negative interest or discount is treated as none.
    bool juros() const { return titulo().ValorMoraJuros() > Currency(); }
    bool desconto() const { return titulo().ValorDesconto() > Currency(); }

    std::unique_ptr<RecordValues> base_;
    const TcbCobranca& batch_;
    const TcbTitulo* t_;
    std::string emissao_;
    int registros_;
};

// Maps the title's EmissaoBoleto to the layout's two-digit code; a value outside the four
// enumerators raises with the title's numbers.
std::string emissao(const TcbTitulo& t) {
    switch (t.EmissaoBoleto()) {
        case ebBancoEmite: return "11";
        case ebClienteEmite: return "22";
        case ebBancoReemite: return "41";
        case ebBancoNaoReemite: return "52";
    }
    throw Exception(Format("Identificação inválida de emissão de boleto em remessa - Nosso número: %s / Seu número: %s",
                           {t.NossoNumero(), t.SeuNumero()}));
}

}  // namespace

Remessa240::Remessa240(const layout::BankLayout240& layout, std::string_view name, const TcbCobranca& batch,
                       LineSink& out)
    : layout_(layout), name_(name), batch_(batch), out_(out) {}

void Remessa240::check_bank(const TcbTitulo& t) const {
    // Both codes are normalised to three digits before comparing, so a title of another bank is
    // refused before any of its records is written.
    if (codigo3_240(t.Cedente().ContaBancaria().Banco().Codigo()) != codigo3_240(layout_.code)) {
        throw Exception(Format("O título (Nosso Número: %s) não pertence ao banco %s (%s)",
                               {t.NossoNumero(), std::string(layout_.code), name_}));
    }
}

void Remessa240::header(const TcbTitulo& first) {
    // A bank marked only_240 refuses any other layout here, with the first title, before any line
    // is written.
    if (layout_.only_240 && batch_.LayoutArquivo != laCNAB240) {
        throw Exception(Format("CNAB240 é o único layout disponível para o banco %s - %s",
                               {std::string(layout_.code), name_}));
    }
    check_bank(first);
    // The header records share one value set built on the first title, with sequence 0 and empty
    // movement and especie codes.
    Values240 v(batch_, &first, 0, {}, {});
    write_record(layout_.file_header, v, line_);
    write_record(layout_.batch_header, v, second_);
    out_.line(line_);
    out_.line(second_);
}

void Remessa240::detail(const TcbTitulo& t) {
    check_bank(t);
    std::string movimento;
    // The first entry matching the title's TipoOcorrencia wins; if nothing matches, or the match
    // has an empty code, the title is refused below.
    for (const layout::OcorrenciaCode& o : layout_.movimentos) {
        if (o.value == t.TipoOcorrencia()) {
            movimento = o.code;
            break;
        }
    }
    if (movimento.empty()) {
        throw Exception(Format("Ocorrência inválida em remessa - Nosso número: %s / Seu número: %s",
                               {t.NossoNumero(), t.SeuNumero()}));
    }
    // Starts from the layout default and takes the first especie entry that matches.
    std::string especie(layout_.especie_default);
    for (const layout::EspecieCode& e : layout_.especies) {
        if (e.value == t.EspecieDocumento()) {
            especie = e.code;
            break;
        }
    }
    const std::string issue = emissao(t);
    // Title k (counted from 0) gets segment numbers 2k+1 and 2k+2; for example, the third title
    // gets 5 and 6. The Q number must fit in five digits, so at most 49,999 titles fit in a batch.
    const int p = 2 * titles_ + 1;
    if (p + 1 > kMaxRegistroLote) {
        throw Exception(Format("O título de nosso número %s passa do limite de %s registros do lote",
                               {t.NossoNumero(), std::to_string(kMaxRegistroLote)}));
    }
    // Both segments are made before either is written: a title is whole or absent.
    write_record(layout_.segment_p, Values240(batch_, &t, p, movimento, especie, issue), line_);
    write_record(layout_.segment_q, Values240(batch_, &t, p + 1, movimento, especie, issue), second_);
    out_.line(line_);
    out_.line(second_);
    // The counter moves only after both lines are out, so a refused title does not count.
    ++titles_;
}

void Remessa240::trailer() {
    // The batch count covers its header, 2 segments per title and its trailer; the file count adds
    // the file header and trailer. For example, 3 titles give 8 and 10.
    const int lines = 2 + 2 * titles_;
    write_record(layout_.batch_trailer, Values240(batch_, nullptr, 0, {}, {}, {}, lines), line_);
    write_record(layout_.file_trailer, Values240(batch_, nullptr, 0, {}, {}, {}, lines + 2), second_);
    out_.line(line_);
    out_.line(second_);
}

void Remessa240::no_titles() const { throw Exception("Não há títulos para gerar remessa"); }

// write_list clears the list before the sink appends the lines to it.
bool gerar_remessa_240(const layout::BankLayout240& layout, std::string_view name, const ModelProfile& profile,
                       TcbCobranca& batch, TStringList& list) {
    ListSink sink(list);
    Remessa240 writer(layout, name, batch, sink);
    return write_list(writer, profile, batch, list);
}

bool gerar_remessa_cnab240(std::string_view code, TcbCobranca& batch, TStringList& list) {
    // This path does not consult the bank's remittance frame; a bank without a CNAB 240 layout is
    // refused with its name.
    const layout::BankLayout240* layout = layout::cnab240_layout(code);
    if (layout == nullptr) {
        throw Exception(Format("A geração de arquivo de remessa no layout laCNAB240 não está disponível para o banco %s - %s",
                               {std::string(code), std::string(bank_row(code).name)}));
    }
    return gerar_remessa_240(*layout, bank_row(code).name, engine_profile(), batch, list);
}

}  // namespace billing
