// Reads a CNAB 400 return through the bank's reader and writes the fields of
// every title as TSV (the columns of bench/retorno_fields.awk).
//
//   retorno_bench BANK FILE            streams the file: one title at a time
//   retorno_bench BANK FILE --batch    reads the whole file into the batch first

#include "billing/Startup.h"
#include "billing/cbRetorno400.h"
#include "platform/core/DateUtils.h"
#include "platform/os/Files.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Hands ler_retorno the file one line at a time. A trailing CR is dropped, so CRLF and LF files
// give the same lines. The view given out points into line_, so it is valid only until the next
// call to next.
class FileLines : public billing::LineSource {
public:
    explicit FileLines(const char* path) : in_(path, std::ios::binary) {
        // buffer_ is declared before in_, so it is built first and destroyed last; the stream gets
        // a 1 MiB buffer before any read.
        in_.rdbuf()->pubsetbuf(buffer_.data(), std::streamsize(buffer_.size()));
        if (!in_) throw Exception(std::string("cannot open ") + path);
    }
    bool next(std::string_view& line) override {
        if (!std::getline(in_, line_)) return false;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        line = line_;
        return true;
    }

private:
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
    std::ifstream in_;
    std::string line_;
};

// Builds rows in out_ and writes them to stdout in chunks of about 1 MiB; the destructor writes
// what is left. Each row has 19 columns. Every helper ends its column with a tab, so the last
// column (the payer's name) ends with the newline instead.
class Tsv {
public:
    ~Tsv() { flush(); }
    void title(const TcbTitulo& t) {
        const TcbContaBancaria& c = t.Cedente().ContaBancaria();
        text(t.NossoNumero());
        text(t.NumeroDocumento());
        text(t.SeuNumero());
        text(t.Carteira());
        text(c.CodigoAgencia());
        text(c.NumeroConta());
        text(c.DigitoConta());
        text(t.OcorrenciaOriginal());
        date(t.DataOcorrencia());
        money(t.ValorDocumento());
        money(t.ValorDespesaCobranca());
        money(t.ValorIOF());
        money(t.ValorAbatimento());
        money(t.ValorDesconto());
        money(t.ValorMoraJuros());
        money(t.ValorOutrosCreditos());
        date(t.DataCredito());
        text(t.MotivoRejeicaoComando());
        out_ += t.Sacado().Nome();
        out_ += '\n';
        // Writes out a chunk once it passes 1 MiB, so memory stays bounded on large returns.
        if (out_.size() > (1 << 20)) flush();
    }

private:
    void text(const std::string& s) {
        out_ += s;
        out_ += '\t';
    }
    // YYYY-MM-DD as billing::date_text writes it, without printf.
    void date(TDateTime d) {
        // A zero date gives an empty column, but its tab is still written. The year always takes
        // four digits: 987 gives "0987".
        if (d != 0) {
            Word y = 0, m = 0, day = 0;
            DecodeDate(d, y, m, day);
            char b[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10),
                          '-', char('0' + m / 10), char('0' + m % 10), '-', char('0' + day / 10), char('0' + day % 10)};
            out_.append(b, sizeof b);
        }
        out_ += '\t';
    }
    // Whole cents as billing::currency_text writes them ("123.45"), without printf.
    void money(Currency v) {
        // Example: -1234 cents gives "-12.34", and 5 cents gives "0.05" (5/100 = 0, then the
        // digits 0 and 5).
        std::int64_t cents = v.ToCents();
        if (cents < 0) {
            out_ += '-';
            cents = -cents;
        }
        out_ += std::to_string(cents / 100);
        out_ += '.';
        out_ += char('0' + cents / 10 % 10);
        out_ += char('0' + cents % 10);
        out_ += '\t';
    }
    void flush() {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }
    std::string out_;
};

}  // namespace

// argv[1] is the bank code and argv[2] the file. Exit codes: 2 for usage, 1 when anything throws,
// 0 on success.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: retorno_bench BANK FILE [--batch]\n";
        return 2;
    }
    billing::unit_startup();
    try {
        TcbCobranca batch;
        batch.NomeArquivoRetorno = argv[2];
        // tsv lives inside the try block. If an exception is thrown, its destructor still writes
        // the rows already made, before the error message is printed.
        Tsv tsv;
        // Batch mode reads and splits the whole file, lets ler_retorno fill batch.Titulos, and
        // only then writes every title.
        if (argc > 3 && std::string(argv[3]) == "--batch") {
            const std::string bytes = os::read_file(argv[2]);
            const std::vector<std::string_view> lines = billing::split_lines(bytes);
            billing::ler_retorno(argv[1], batch, lines);
            for (int i = 0; i < batch.Titulos.Count(); ++i) tsv.title(GetTitulo(batch.Titulos, i));
        } else {
            FileLines lines(argv[2]);
            // Streaming mode writes each title as soon as the reader hands it to the callback.
            billing::ler_retorno(argv[1], batch, lines, [&](const TcbTitulo& t) { tsv.title(t); });
        }
    } catch (const std::exception& e) {
        std::cerr << "retorno_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
