/*
 * Converts billing titles and collections between JSON and objects. Reading starts at parse_json,
 * whose SAX builder refuses a key repeated within an object and keeps a float under an amount's
 * key as the text it was written in. Per-object tables of setters keyed by field name then fill
 * the objects, refusing unknown keys and wrong types with messages that name the field. Writing
 * has two routes: titulo_to_json and cobranca_to_json build nlohmann values, while
 * append_titulo_json writes a title's indented text directly through PrettyText in the same
 * layout. titulo_from_json_text reads a title straight from its text when it holds only plain
 * strings, null and booleans, and returns false for anything it leaves to titulo_from_json.
 */
#include "billing/TitleJson.h"

#include "platform/core/JsonDocument.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <type_traits>

using nlohmann::json;

namespace billing {

namespace {

// Every reading error here is raised as a plain Exception carrying a Portuguese message.
// [[noreturn]] lets callers such as text_of and money_of end on it without a return statement.
[[noreturn]] void fail(const std::string& what) { throw Exception(what); }

// An amount with a digit past the cent: its message names the field.
class EPastTheCent : public Exception {
public:
    using Exception::Exception;
};

// The most digits an amount has before the decimal point: the largest a
// Currency holds whole (922,337,203,685,477) has 15, the widest field 14.
constexpr std::size_t kMaxWholeDigits = 14;

// An amount of more whole digits than that: its message names the field.
class ETooManyDigits : public Exception {
public:
    using Exception::Exception;
};

// Accepts a JSON string, or an integer taken as the digits dump writes for it, so 42 and "42" both
// set the text "42". Floats, booleans, null, arrays and objects fail, naming the key.
std::string text_of(const json& v, std::string_view key) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.dump();  // the digits as written, signed or unsigned
    fail("Valor inválido em \"" + std::string(key) + "\": esperado texto");
}

// nlohmann stores non-negative integers as unsigned, so those are compared with hi alone, while a
// negative one is compared with both bounds. A float fails even when it is whole, e.g. 3.0. The
// message shows the bounds; with the defaults these are int's full range.
int int_of(const json& v, std::string_view key, int lo = std::numeric_limits<int>::min(),
           int hi = std::numeric_limits<int>::max()) {
    const bool in_range = v.is_number_unsigned()  ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                          : v.is_number_integer() ? v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi
                                                  : false;
    if (!in_range) {
        fail("Valor inválido em \"" + std::string(key) + "\": esperado inteiro de " + std::to_string(lo) + " a " +
             std::to_string(hi));
    }
    // The value is known to fit, so reading it as int64 and narrowing it to int keeps it
    // unchanged.
    return static_cast<int>(v.get<std::int64_t>());
}

// Maps a name to its index through enum_value, where a negative result means unknown, and casts
// that index to E, so the list passed for each E has to follow E's order. An unknown name fails
// with every accepted name joined by commas. A non-string fails before any lookup.
template <class E>
E enum_of(const json& v, std::span<const std::string_view> names, std::string_view key) {
    if (!v.is_string()) fail("Valor inválido em \"" + std::string(key) + "\": esperado nome");
    int e = enum_value(names, v.get<std::string>());
    if (e < 0) {
        std::string accepted;
        for (std::string_view n : names) accepted += (accepted.empty() ? "" : ", ") + std::string(n);
        fail("Valor desconhecido em \"" + std::string(key) + "\": " + v.get<std::string>() + " (aceitos: " + accepted +
             ")");
    }
    return static_cast<E>(e);
}

// JSON null gives 0, the no-date value that the writers turn back into null. A string goes to
// parse_date, so an empty one also gives 0. Any other type fails at once.
TDateTime date_of(const json& v, std::string_view key) {
    if (v.is_null()) return 0;
    if (!v.is_string()) fail("Data inválida em \"" + std::string(key) + "\"");
    try {
        return parse_date(v.get<std::string>());
    } catch (const Exception& e) {
        // Replaces parse_date's own message with one that names the field and shows the given
        // text.
        fail("Data inválida em \"" + std::string(key) + "\": " + v.get<std::string>());
    }
}

// The amounts' fields: a number in one of them is kept as written.
constexpr std::array<std::string_view, 8> kMoneyKeys = {
    "ValorDocumento", "ValorDespesaCobranca", "ValorAbatimento",     "ValorDesconto",
    "ValorMoraJuros", "ValorIOF",             "ValorOutrasDespesas", "ValorOutrosCreditos"};

// Reads an amount through parse_currency, whatever form it arrives in. shown keeps the text that
// error messages echo: the written digits for a kept float, and dump() otherwise, which quotes a
// string.
Currency money_of(const json& given, std::string_view key) {
    // A number kept as written (number_as_written) is read as the number its
    // text writes and echoed as that text.
    const bool as_written = given.is_binary();
    const std::string shown =
        as_written ? std::string(given.get_binary().begin(), given.get_binary().end()) : given.dump();
    // Parses the kept bytes again into a JSON number so the branches below can tell an integer
    // from a float. For other values v stays null and number refers to the given value.
    const json v = as_written ? json::parse(shown) : json();
    const json& number = as_written ? v : given;
    try {
        // A string is read as written. An integer's dump is its exact digits, so 1500 reads as
        // 1500.00 without rounding through a double.
        if (number.is_string()) return parse_currency(number.get<std::string>());
        if (number.is_number_integer()) return parse_currency(number.dump());
        if (number.is_number_float()) {
            // The shortest decimal text that reads back as the number.
            char buf[64];
            // Fixed notation without a precision: 12.5 gives "12.5", read as 12.50, and 0.125
            // gives "0.125", refused for its third decimal. Floats reach this branch only from
            // JSON built without parse_json, since parse_json keeps an amount's float as binary
            // text.
            const auto end = std::to_chars(buf, buf + sizeof buf, number.get<double>(), std::chars_format::fixed).ptr;
            return parse_currency(std::string_view(buf, std::size_t(end - buf)));
        }
    } catch (const EPastTheCent&) {
        // A nonzero digit past the cent is refused outright, never rounded. shown lets the message
        // quote the field's own text.
        fail("Valor monetário inválido em \"" + std::string(key) + "\": " + shown +
             " (dígitos além do centavo: o valor não é arredondado)");
    } catch (const ETooManyDigits&) {
        fail("Valor monetário grande demais em \"" + std::string(key) + "\": " + shown + " (mais de " +
             std::to_string(kMaxWholeDigits) + " dígitos antes do ponto decimal)");
    } catch (const Exception&) {
    }
    // Reached after any other parse failure, such as text with letters, and for booleans, null,
    // arrays and objects, which no branch above takes.
    fail("Valor monetário inválido em \"" + std::string(key) + "\": " + shown +
         " (esperado um número ou um texto como \"1234.56\")");
}

// Every line is read into a scratch list and assigned only at the end, so a line that is not text
// fails before the title's list changes. An integer line is taken as its digits.
void lines_of(const json& v, std::string_view key, TStrings& lines) {
    if (!v.is_array()) fail("Valor inválido em \"" + std::string(key) + "\": esperada lista de linhas");
    TStringList read;
    for (const json& line : v) read.Add(text_of(line, key));
    lines.Assign(&read);
}

// Writes each line as a JSON string, in list order; an empty list gives [].
json lines_json(const TStrings& lines) {
    json out = json::array();
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
    return out;
}

// Field setters of one JSON object, by key: each sets one field of the object
// being read from the value. Tables of captureless setters are built once.
template <class T>
using Setters = std::map<std::string, void (*)(T&, const json&), std::less<>>;

// Runs the setter of each key in the order nlohmann iterates the object. The first key without a
// setter fails the whole call, but fields set by earlier keys stay set in obj. An empty object
// changes nothing, and a value that is not an object fails, naming what was expected.
template <class Map, class T>
void apply(const json& j, const Map& setters, std::string_view what, T& obj) {
    if (!j.is_object()) fail("Esperado um objeto JSON em " + std::string(what));
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto s = setters.find(it.key());
        if (s == setters.end()) fail("Campo desconhecido em " + std::string(what) + ": \"" + it.key() + "\"");
        s->second(obj, it.value());
    }
}

// Builds one table entry for a text field: the key as a string and a captureless lambda that
// passes text_of's result to Set<Name>, so an error names that key.
#define TEXT(T, Name) {#Name, [](T& o, const json& v) { o.Set##Name(text_of(v, #Name)); }}

void endereco_from_json(const json& j, TcbEndereco& e) {
    static const Setters<TcbEndereco> setters = {TEXT(TcbEndereco, Rua),    TEXT(TcbEndereco, Numero), TEXT(TcbEndereco, Complemento), TEXT(TcbEndereco, Bairro),
                                                 TEXT(TcbEndereco, Cidade), TEXT(TcbEndereco, Estado), TEXT(TcbEndereco, CEP),         TEXT(TcbEndereco, EMail)};
    apply(j, setters, "Endereco", e);
}

// Only Codigo is accepted, and it must pass is_bank_code, so "1", "01" and "341" are taken while
// "1234" or "34a" fail. The code goes into the account's Banco().
void banco_from_json(const json& j, TcbContaBancaria& c) {
    static const Setters<TcbContaBancaria> setters = {
        {"Codigo", [](TcbContaBancaria& o, const json& x) {
             std::string code = text_of(x, "Codigo");
             if (!is_bank_code(code)) fail("Código de banco inválido em Banco.Codigo: \"" + code + "\" (esperados até 3 dígitos)");
             o.Banco().SetCodigo(code);
         }}};
    apply(j, setters, "Banco", c);
}

// Banco is a nested object read by banco_from_json into this same account, so its setter takes the
// account, not a bank.
void conta_from_json(const json& j, TcbContaBancaria& c) {
    static const Setters<TcbContaBancaria> setters = {{"Banco", [](TcbContaBancaria& c, const json& v) { banco_from_json(v, c); }},
                                                      TEXT(TcbContaBancaria, CodigoAgencia),
                                                      TEXT(TcbContaBancaria, DigitoAgencia),
                                                      TEXT(TcbContaBancaria, NumeroConta),
                                                      TEXT(TcbContaBancaria, DigitoConta),
                                                      TEXT(TcbContaBancaria, NomeCliente)};
    apply(j, setters, "ContaBancaria", c);
}

// Person fields shared by Cedente and Sacado. Each call builds a new map, which both callers keep
// in a static.
template <class P>
Setters<P> pessoa_setters() {
    return {{"TipoInscricao",
             [](P& p, const json& v) {
                 p.SetTipoInscricao(enum_of<TTipoInscricao>(v, tipo_inscricao_names(), "TipoInscricao"));
             }},
            TEXT(P, NumeroCPFCGC),
            TEXT(P, Nome),
            {"Endereco", [](P& p, const json& v) { endereco_from_json(v, p.Endereco()); }},
            {"ContaBancaria", [](P& p, const json& v) { conta_from_json(v, p.ContaBancaria()); }}};
}

// The Cedente table is the person table plus its two code keys, which clash with no person key. A
// Sacado object holding CodigoCedente therefore fails as an unknown field.
void cedente_from_json(const json& j, TcbCedente& c) {
    static const Setters<TcbCedente> setters = [] {
        auto s = pessoa_setters<TcbCedente>();
        s.insert(TEXT(TcbCedente, CodigoCedente));
        s.insert(TEXT(TcbCedente, DigitoCodigoCedente));
        return s;
    }();
    apply(j, setters, "Cedente", c);
}

void sacado_from_json(const json& j, TcbPessoa& p) {
    static const Setters<TcbPessoa> setters = pessoa_setters<TcbPessoa>();
    apply(j, setters, "Sacado", p);
}

// nlohmann's default object orders keys by bytes, so the written order is not this listing order.
json endereco_to_json(const TcbEndereco& e) {
    return {{"Rua", e.Rua()},       {"Numero", e.Numero()}, {"Complemento", e.Complemento()},
            {"Bairro", e.Bairro()}, {"Cidade", e.Cidade()}, {"Estado", e.Estado()},
            {"CEP", e.CEP()},       {"EMail", e.EMail()}};
}

// Enum values index their name lists, the reverse of enum_of. The account and its nested Banco
// object are built inline with the same keys conta_from_json reads.
json pessoa_to_json(const TcbPessoa& p) {
    const TcbContaBancaria& c = p.ContaBancaria();
    return {{"TipoInscricao", tipo_inscricao_names()[p.TipoInscricao()]},
            {"NumeroCPFCGC", p.NumeroCPFCGC()},
            {"Nome", p.Nome()},
            {"Endereco", endereco_to_json(p.Endereco())},
            {"ContaBancaria",
             {{"Banco", {{"Codigo", c.Banco().Codigo()}}},
              {"CodigoAgencia", c.CodigoAgencia()},
              {"DigitoAgencia", c.DigitoAgencia()},
              {"NumeroConta", c.NumeroConta()},
              {"DigitoConta", c.DigitoConta()},
              {"NomeCliente", c.NomeCliente()}}}};
}

}  // namespace

// DocumentReader calls this for each float inside an object. Under an amount's key it returns
// binary bytes of the written text, so 10.10 stays "10.10" instead of becoming the double 10.1,
// and money_of reads those bytes back. Under any other key it returns the plain double. Integers
// need no such step, as their dump is already exact.
json number_as_written(std::string_view key, double value, const std::string& text) {
    if (std::find(kMoneyKeys.begin(), kMoneyKeys.end(), key) == kMoneyKeys.end()) return json(value);
    return json::binary(json::binary_t::container_type(text.begin(), text.end()));
}

namespace {
// The document builder of parse_json: the programs' (bounded in depth),
// refusing a key repeated in one object (JSON leaves repeats open and the
// title's fields must be one) and keeping an amount's number as written
// (number_as_written).
class DocumentReader : public core::JsonDocumentBuilder<json> {
    using Base = core::JsonDocumentBuilder<json>;

public:
    explicit DocumentReader(json& doc) : Base(doc) {}

    // Every start pushes a frame and every end pops one, so open_.back() is the innermost
    // container whenever key or number_float runs.
    bool start_object(std::size_t n) {
        open_.push_back({true, {}, {}});
        return Base::start_object(n);
    }
    bool end_object() {
        open_.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        open_.push_back({false, {}, {}});
        return Base::start_array(n);
    }
    bool end_array() {
        open_.pop_back();
        return Base::end_array();
    }
    // A key already seen in this object fails at once. Each object has its own set, so the same
    // key may appear in a nested or sibling object. The key is kept so that number_float knows
    // which field its value belongs to.
    bool key(std::string& k) {
        Open& o = open_.back();
        if (!o.keys.insert(k).second) fail("Chave repetida no JSON: \"" + k + "\"");
        o.key = k;
        return Base::key(k);
    }
    // A float in a list or at the top level is passed on as a double. Inside an object, a float
    // under an amount's key goes to the base builder as binary holding its text, and a float under
    // any other key stays a double.
    bool number_float(double value, const std::string& text) {
        if (open_.empty() || !open_.back().object) return Base::number_float(value, text);
        json kept = number_as_written(open_.back().key, value, text);
        if (!kept.is_binary()) return Base::number_float(value, text);
        return Base::binary(kept.get_binary());
    }

private:
    // An object or list being read, innermost last: an object's keys so far
    // and the key of the value being read.
    struct Open {
        // False for a list, whose keys and key stay empty.
        bool object;
        std::set<std::string, std::less<>> keys;
        // Set by each key and overwritten by the next, so while a value is read it names that
        // value's field.
        std::string key;
    };
    std::vector<Open> open_;
};

// Drives nlohmann's SAX parse, with the reader writing into doc. A repeated key fails from inside
// key(). Nesting deeper than core::kMaxJsonNesting arrives as EJsonTooDeep and is turned into a
// message giving the limit. The inputs are forwarded as they are: a stream, or an iterator pair.
template <class... Input>
json parse_refusing_repeats(Input&&... input) {
    json doc;
    DocumentReader reader(doc);
    try {
        json::sax_parse(std::forward<Input>(input)..., &reader);
    } catch (const core::EJsonTooDeep&) {
        fail(Format("JSON inválido: mais de %d níveis de objetos e listas", {int(core::kMaxJsonNesting)}));
    }
    return doc;
}
}  // namespace

json parse_json(std::istream& in) { return parse_refusing_repeats(in); }
// Same checks as the stream overload, parsing the view through its iterators.
json parse_json(std::string_view text) { return parse_refusing_repeats(text.begin(), text.end()); }

// Up to three ASCII digits and nothing else: "1", "01" and "341" pass, while "1234", "34a" and
// "-1" fail.
bool is_bank_code(std::string_view text) {
    return text.size() <= 3 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Empty text gives 0, the no-date value. Any other text must be exactly ten characters that sscanf
// reads as year, month and day with exactly three conversions. The trailing %c makes the count 4
// when the numbers end early and leave characters over. Month and day range checks come first,
// then TryEncodeDate refuses a day the month lacks, such as the 31st of a 30-day month.
TDateTime parse_date(std::string_view text) {
    if (text.empty()) return 0;
    int y = 0, m = 0, d = 0;
    char tail = 0;
    const std::string s(text);
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31) {
        fail("Data inválida: " + s);
    }
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date)) fail("Data inválida: " + s);
    return date;
}

// The inverse of parse_date: 0 gives empty text, and any other date gives year, month and day,
// zero-padded and joined by hyphens.
std::string date_text(TDateTime date) {
    if (date == 0) return "";
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int(y), int(m), int(d));
    return buf;
}

// Reads an optional sign, whole digits and up to four decimals into Currency's raw count of
// ten-thousandths. E.g. "-12.5": whole is 12, the 5 weighted 1000 gives frac 5000, so raw is
// -(12*10000+5000) = -125000. Both "5." and ".5" are accepted; text with no digit, such as "." or
// "-", fails.
Currency parse_currency(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t whole = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The fifteenth whole digit throws before it is added, so whole stays below 10^14 and
        // whole*10000 below 10^18, inside int64. Leading zeros count toward the limit.
        if (++digits > kMaxWholeDigits) throw ETooManyDigits("Valor monetário grande demais: " + std::string(text));
        whole = whole * 10 + (text[i++] - '0');
    }
    std::int64_t frac = 0;
    int scale = 1000;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Weights run 1000, 100, 10, 1, and the loop ends when scale reaches 0. A fifth decimal is
        // therefore left unread and fails below as invalid text, even in "1.00000".
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && scale > 0) {
            frac += (text[i++] - '0') * scale;
            scale /= 10;
            // Decimal digits count only toward the check that at least one digit was read.
            ++digits;
        }
    }
    if (i != text.size() || digits == 0) fail("Valor monetário inválido: " + std::string(text));
    // Any nonzero third or fourth decimal is past the cent: "1.005" gives frac 50 and is refused,
    // while "1.50" gives 5000 and passes.
    if (frac % 100 != 0) throw EPastTheCent("Valor monetário com dígitos além do centavo: " + std::string(text));
    // The sign is applied last, so "-0" and "+0" both give raw 0.
    const std::int64_t v = whole * 10000 + frac;
    return Currency::FromRaw(negative ? -v : v);
}

// Writes the magnitude's whole part, a point and four decimals, then drops trailing zeros until
// two decimals remain: raw 125000 gives "12.5000", then "12.50", while raw 123456 stays "12.3456".
std::string currency_text(Currency money) {
    const std::int64_t value = money.Raw();
    const bool negative = value < 0;
    // -(value + 1) + 1 takes the magnitude in unsigned arithmetic, so even int64's minimum is
    // negated without overflow.
    const std::uint64_t a = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(a / 10000),
                  static_cast<unsigned long long>(a % 10000));
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
    return s;
}

// Fills t in place from a JSON object, one setter per field name, and t keeps whatever fields were
// set before a failure. Dates, amounts, enum names and line lists go through date_of, money_of,
// enum_of and lines_of, so each message names its field.
void titulo_from_json(const json& j, TcbTitulo& t) {
// DATE and MONEY build entries like TEXT for date and amount fields; both are undefined once the
// table is built.
#define DATE(Name) {#Name, [](TcbTitulo& t, const json& v) { t.Set##Name(date_of(v, #Name)); }}
#define MONEY(Name) {#Name, [](TcbTitulo& t, const json& v) { t.Set##Name(money_of(v, #Name)); }}
    static const Setters<TcbTitulo> s = {
        {"TipoOcorrencia",
         [](TcbTitulo& t, const json& v) {
             t.SetTipoOcorrencia(enum_of<TTipoOcorrencia>(v, tipo_ocorrencia_names(), "TipoOcorrencia"));
         }},
        TEXT(TcbTitulo, OcorrenciaOriginal),
        TEXT(TcbTitulo, DescricaoOcorrenciaOriginal),
        TEXT(TcbTitulo, MotivoRejeicaoComando),
        TEXT(TcbTitulo, DescricaoMotivoRejeicaoComando),
        TEXT(TcbTitulo, LocalPagamento),
        {"Cedente", [](TcbTitulo& t, const json& v) { cedente_from_json(v, t.Cedente()); }},
        {"Sacado", [](TcbTitulo& t, const json& v) { sacado_from_json(v, t.Sacado()); }},
        TEXT(TcbTitulo, SeuNumero),
        TEXT(TcbTitulo, NossoNumero),
        TEXT(TcbTitulo, NumeroDocumento),
        TEXT(TcbTitulo, Carteira),
        {"AceiteDocumento",
         [](TcbTitulo& t, const json& v) {
             t.SetAceiteDocumento(enum_of<TAceiteDocumento>(v, aceite_documento_names(), "AceiteDocumento"));
         }},
        {"EspecieDocumento",
         [](TcbTitulo& t, const json& v) {
             t.SetEspecieDocumento(enum_of<TEspecieDocumento>(v, especie_documento_names(), "EspecieDocumento"));
         }},
        DATE(DataProcessamento),
        DATE(DataDocumento),
        DATE(DataVencimento),
        DATE(DataOcorrencia),
        DATE(DataCredito),
        DATE(DataAbatimento),
        DATE(DataDesconto),
        DATE(DataMoraJuros),
        DATE(DataProtesto),
        DATE(DataBaixa),
        MONEY(ValorDocumento),
        MONEY(ValorDespesaCobranca),
        MONEY(ValorAbatimento),
        MONEY(ValorDesconto),
        MONEY(ValorMoraJuros),
        MONEY(ValorIOF),
        MONEY(ValorOutrasDespesas),
        MONEY(ValorOutrosCreditos),
        {"Instrucoes", [](TcbTitulo& t, const json& v) { lines_of(v, "Instrucoes", *t.Instrucoes()); }},
        {"ExibirInstrucoesAutomaticas",
         [](TcbTitulo& t, const json& v) {
             // Only a JSON boolean is taken: the text "true" or the number 1 fails.
             if (!v.is_boolean()) fail("Valor inválido em \"ExibirInstrucoesAutomaticas\": esperado true ou false");
             t.SetExibirInstrucoesAutomaticas(v.get<bool>());
         }},
        {"EmissaoBoleto",
         [](TcbTitulo& t, const json& v) {
             t.SetEmissaoBoleto(enum_of<TEmissaoBoleto>(v, emissao_boleto_names(), "EmissaoBoleto"));
         }},
        TEXT(TcbTitulo, NumeroAns),
        TEXT(TcbTitulo, EspecieDoc2),
        TEXT(TcbTitulo, Sacador),
        {"MargemBoleto",
         [](TcbTitulo& t, const json& v) {
             // Any integer in int's range; a float such as 10.0 fails.
             t.SetMargemBoleto(int_of(v, "MargemBoleto"));
         }},
        {"Mensagens", [](TcbTitulo& t, const json& v) { lines_of(v, "Mensagens", *t.Mensagens()); }},
        // What new-title prints beside the fields: the title's class and model, which must be the ones
        // the title is read as.
        {"Classe",
         [](TcbTitulo& t, const json& v) {
             // Classe and Modelo set nothing. Each only checks, through SameText, that the given
             // name matches the class or model unit t already has, and fails with a hint
             // otherwise, so either key may appear in input without changing the title.
             const std::string given = text_of(v, "Classe");
             if (!SameText(given, t.ClassName())) {
                 fail("\"Classe\" é " + given + ", mas o título é lido como " + t.ClassName() +
                      " (o modelo escolhe-se com --model)");
             }
         }},
        {"Modelo",
         [](TcbTitulo& t, const json& v) {
             const std::string given = text_of(v, "Modelo");
             if (!SameText(given, t.Profile().unit)) {
                 fail("\"Modelo\" é " + given + ", mas o título é lido no modelo " + std::string(t.Profile().unit) +
                      " (use --model " + given + ")");
             }
         }},
    };
#undef DATE
#undef MONEY
    apply(j, s, "Titulo", t);
}

// Builds the keys titulo_from_json reads, except Classe and Modelo, which are not written. Dates
// become text or null, amounts become currency_text strings that read back through money_of's
// string branch, and MargemBoleto stays a number. Cedente is the person object plus its two code
// fields.
json titulo_to_json(const TcbTitulo& t) {
    json c = pessoa_to_json(t.Cedente());
    c["CodigoCedente"] = t.Cedente().CodigoCedente();
    c["DigitoCodigoCedente"] = t.Cedente().DigitoCodigoCedente();
    // 0 becomes null, which date_of reads back as 0.
    auto date = [](TDateTime d) { return d == 0 ? json(nullptr) : json(date_text(d)); };
    return {
        {"TipoOcorrencia", tipo_ocorrencia_names()[t.TipoOcorrencia()]},
        {"OcorrenciaOriginal", t.OcorrenciaOriginal()},
        {"DescricaoOcorrenciaOriginal", t.DescricaoOcorrenciaOriginal()},
        {"MotivoRejeicaoComando", t.MotivoRejeicaoComando()},
        {"DescricaoMotivoRejeicaoComando", t.DescricaoMotivoRejeicaoComando()},
        {"LocalPagamento", t.LocalPagamento()},
        {"Cedente", c},
        {"Sacado", pessoa_to_json(t.Sacado())},
        {"SeuNumero", t.SeuNumero()},
        {"NossoNumero", t.NossoNumero()},
        {"NumeroDocumento", t.NumeroDocumento()},
        {"Carteira", t.Carteira()},
        {"AceiteDocumento", aceite_documento_names()[t.AceiteDocumento()]},
        {"EspecieDocumento", especie_documento_names()[t.EspecieDocumento()]},
        {"DataProcessamento", date(t.DataProcessamento())},
        {"DataDocumento", date(t.DataDocumento())},
        {"DataVencimento", date(t.DataVencimento())},
        {"DataOcorrencia", date(t.DataOcorrencia())},
        {"DataCredito", date(t.DataCredito())},
        {"DataAbatimento", date(t.DataAbatimento())},
        {"DataDesconto", date(t.DataDesconto())},
        {"DataMoraJuros", date(t.DataMoraJuros())},
        {"DataProtesto", date(t.DataProtesto())},
        {"DataBaixa", date(t.DataBaixa())},
        {"ValorDocumento", currency_text(t.ValorDocumento())},
        {"ValorDespesaCobranca", currency_text(t.ValorDespesaCobranca())},
        {"ValorAbatimento", currency_text(t.ValorAbatimento())},
        {"ValorDesconto", currency_text(t.ValorDesconto())},
        {"ValorMoraJuros", currency_text(t.ValorMoraJuros())},
        {"ValorIOF", currency_text(t.ValorIOF())},
        {"ValorOutrasDespesas", currency_text(t.ValorOutrasDespesas())},
        {"ValorOutrosCreditos", currency_text(t.ValorOutrosCreditos())},
        {"Instrucoes", lines_json(*t.Instrucoes())},
        {"ExibirInstrucoesAutomaticas", t.ExibirInstrucoesAutomaticas()},
        {"EmissaoBoleto", emissao_boleto_names()[t.EmissaoBoleto()]},
        {"NumeroAns", t.NumeroAns()},
        {"EspecieDoc2", t.EspecieDoc2()},
        {"Sacador", t.Sacador()},
        {"MargemBoleto", t.MargemBoleto()},
        {"Mensagens", lines_json(*t.Mensagens())},
    };
}

// Unlike the title tables, this one is rebuilt on each call from capturing lambdas, since reading
// Titulos needs profile to construct each title. Keys absent from the object leave their fields
// unchanged.
void cobranca_from_json(const json& j, TcbCobranca& b, const ModelProfile& profile) {
    // Names indexed by TLayoutArquivo value. cobranca_to_json holds the same list, and both must
    // stay in this order.
    static constexpr std::string_view kLayouts[] = {"laCNAB240", "laCNAB400", "laInvalido"};
    using Setter = std::function<void(TcbCobranca&, const json&)>;
    const std::map<std::string, Setter, std::less<>> setters = {
           {"NomeArquivoRetorno", [&](TcbCobranca& b, const json& v) { b.NomeArquivoRetorno = text_of(v, "NomeArquivoRetorno"); }},
           {"NumeroArquivo",
            [&](TcbCobranca& b, const json& v) {
                b.NumeroArquivo = int_of(v, "NumeroArquivo");
            }},
           {"DataArquivo", [&](TcbCobranca& b, const json& v) { b.DataArquivo = date_of(v, "DataArquivo"); }},
           {"LayoutArquivo",
            [&](TcbCobranca& b, const json& v) { b.LayoutArquivo = enum_of<TLayoutArquivo>(v, kLayouts, "LayoutArquivo"); }},
           {"AmbienteArquivo",
            [&](TcbCobranca& b, const json& v) {
                // Bounded to 0..255 so the cast to uint8_t keeps the value.
                b.AmbienteArquivo = static_cast<std::uint8_t>(int_of(v, "AmbienteArquivo", 0, 255));
            }},
           {"Titulos",
            [&](TcbCobranca& b, const json& v) {
                // All titles are read into owned scratch objects first. Only when every one
                // succeeds is Titulos cleared and refilled, so a failing title leaves the existing
                // list as it was. titulo_da_lista prefixes an error with the title's position,
                // counted from 1.
                if (!v.is_array()) fail("Valor inválido em \"Titulos\": esperada lista de títulos");
                std::vector<std::unique_ptr<TcbTitulo>> read;
                for (const json& item : v) {
                    read.push_back(std::make_unique<TcbTitulo>(profile));
                    titulo_da_lista(item, static_cast<int>(read.size()) - 1, *read.back());
                }
                b.Titulos.Clear();
                // Ownership passes to Titulos one title at a time. If reading failed earlier, the
                // unique_ptrs free the scratch titles.
                for (auto& t : read) b.Titulos.Add(t.release());
            }}};
    apply(j, setters, "Cobranca", b);
}

namespace {

// JSON text as nlohmann's dump(2) writes it: keys in byte order, two blanks
// a level, strings escaped by nlohmann itself unless plain printable ASCII.
class PrettyText {
public:
    // depth is the indent level the first object opens at, so the text can be spliced into an
    // outer document that is already that deep.
    PrettyText(std::string& out, int depth) : out_(out), depth_(depth) {}

    template <class T>
    using Fields = std::vector<std::pair<std::string, void (*)(PrettyText&, const T&)>>;

    // An object whose members are `fields`, written in key order.
    template <class T>
    void object(const Fields<T>& fields, const T& value) {
        // Each member starts on a new line one level deeper, and the closing brace returns to the
        // outer level, matching dump(2).
        out_ += '{';
        ++depth_;
        bool first = true;
        for (const auto& [key, write] : fields) {
            if (!first) out_ += ',';
            first = false;
            newline();
            out_ += key;  // "Key": 
            write(*this, value);
        }
        --depth_;
        newline();
        out_ += '}';
    }

    void text(std::string_view s) {
        const auto special = [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
        };
        if (std::none_of(s.begin(), s.end(), special)) {
            out_ += '"';
            out_ += s;
            out_ += '"';
            return;
        }
        if (!valid_utf8(s)) {
            out_ += json(std::string(s)).dump();  // raises nlohmann's error for the text
            return;
        }
        out_ += '"';
        // from marks the start of the run still to copy. Each escape first copies the run before
        // it, and the tail is copied after the loop.
        std::size_t from = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;  // UTF-8 sequences pass as they are
            out_.append(s, from, i - from);
            from = i + 1;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out_.append(u, sizeof u);
                }
            }
        }
        out_.append(s, from);
        out_ += '"';
    }
    // Writes the enum's name from its index in names; the index is expected to lie within the
    // list.
    void name(std::span<const std::string_view> names, int i) { text(names[std::size_t(i)]); }
    // "YYYY-MM-DD" as date_text writes it, or null.
    void date(TDateTime d) {
        if (d == 0) {
            out_ += "null";
            return;
        }
        Word y = 0, m = 0, day = 0;
        DecodeDate(d, y, m, day);
        // Years past 9999 take more than four digits, so those go through date_text. Other dates
        // are written as ten characters built in place, zero-padded like date_text's output.
        if (y > 9999) {
            text(date_text(d));
            return;
        }
        const char b[] = {'"', char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                          char('0' + y % 10), '-', char('0' + m / 10), char('0' + m % 10), '-',
                          char('0' + day / 10), char('0' + day % 10), '"'};
        out_.append(b, sizeof b);
    }
    // As currency_text writes it: two to four decimals.
    void money(Currency v) {
        const std::int64_t raw = v.Raw();
        // Takes the magnitude in unsigned arithmetic, as currency_text does, so int64's minimum
        // does not overflow.
        const std::uint64_t a = raw < 0 ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
        char b[32];
        char* end = b + sizeof b;
        char* p = end;
        // Digits are written backwards from the end of b. Up to two trailing zero decimals are
        // dropped: raw 125000 gives frac 5000, cut to 50 with two decimals, written "50", then
        // ".", then the whole part 12, giving "12.50".
        std::uint64_t frac = a % 10000;
        int decimals = 4;
        while (decimals > 2 && frac % 10 == 0) {
            frac /= 10;
            --decimals;
        }
        for (int i = 0; i < decimals; ++i, frac /= 10) *--p = char('0' + frac % 10);
        *--p = '.';
        std::uint64_t whole = a / 10000;
        // A do-while, so a zero whole part still writes one digit: raw 5 gives "0.0005".
        do {
            *--p = char('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        if (raw < 0) *--p = '-';
        out_ += '"';
        out_.append(p, std::size_t(end - p));
        out_ += '"';
    }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    void integer(long long v) { out_ += std::to_string(v); }
    // An empty list is written as [] on one line, as dump(2) does. Otherwise each entry goes on
    // its own line, one level deeper.
    void lines(const TStrings& l) {
        if (l.Count() == 0) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        ++depth_;
        for (int i = 0; i < l.Count(); ++i) {
            if (i > 0) out_ += ',';
            newline();
            text(l[i]);
        }
        --depth_;
        newline();
        out_ += ']';
    }

private:
    // Well-formed UTF-8 as nlohmann's writer accepts it (no overlong forms,
    // surrogates or code points above U+10FFFF).
    static bool valid_utf8(std::string_view s) {
        std::size_t i = 0;
        const std::size_t n = s.size();
        while (i < n) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            // at() gives 0 past the end, which is never a continuation byte, so a sequence cut off
            // by the end of the text fails.
            auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
            auto cont = [](unsigned char x) { return (x & 0xC0) == 0x80; };
            const unsigned char c1 = at(i + 1);
            // Lead bytes C2 to DF take one continuation byte. C0 and C1 could only give overlong
            // forms and, like F5 to FF, fall to the refusal below.
            if (c >= 0xC2 && c <= 0xDF) {
                if (!cont(c1)) return false;
                i += 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                // For three-byte forms, E0 needs a second byte of A0 or more, which refuses
                // overlong forms, and ED needs one of 9F or less, which refuses surrogates.
                const bool first_ok = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF)
                                      : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)
                                                  : cont(c1);
                if (!first_ok || !cont(at(i + 2))) return false;
                i += 3;
            } else if (c >= 0xF0 && c <= 0xF4) {
                // For four-byte forms, F0 needs a second byte of 90 or more, which refuses
                // overlong forms, and F4 needs 8F or less, so nothing passes U+10FFFF.
                const bool first_ok = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF)
                                      : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                                                  : cont(c1);
                if (!first_ok || !cont(at(i + 2)) || !cont(at(i + 3))) return false;
                i += 4;
            } else {
                return false;
            }
        }
        return true;
    }
    // Appends a line break and two blanks per level. While depth is at most 32 they are sliced
    // from one prebuilt 65-byte string; past that they are appended one by one.
    void newline() {
        static const std::string kBreak = "\n" + std::string(64, ' ');
        const std::size_t blanks = std::size_t(2 * depth_);
        if (blanks < kBreak.size()) {
            out_.append(kBreak, 0, blanks + 1);
        } else {
            out_ += '\n';
            out_.append(blanks, ' ');
        }
    }
    // The caller's string, which the writer appends to; the writer must not outlive it.
    std::string& out_;
    int depth_;
};

// Fields in key order, as a JSON object holds them, each key written out
// with its quotes and colon.
template <class T>
PrettyText::Fields<T> in_key_order(PrettyText::Fields<T> fields) {
    // Sorts on the bare keys before quoting so the order matches nlohmann's byte-ordered objects,
    // e.g. "CEP" before "Cidade" and "EMail" before "Estado", since uppercase letters sort before
    // lowercase.
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Turns each key into its written form once (quote, key, quote, colon and blank), so object()
    // only appends it.
    for (auto& field : fields) field.first = '"' + field.first + "\": ";
    return fields;
}

using P = PrettyText;

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const P::Fields<TcbEndereco>& endereco_fields() {
    static const auto fields = in_key_order<TcbEndereco>({
        {"Rua", [](P& w, const TcbEndereco& e) { w.text(e.Rua()); }},
        {"Numero", [](P& w, const TcbEndereco& e) { w.text(e.Numero()); }},
        {"Complemento", [](P& w, const TcbEndereco& e) { w.text(e.Complemento()); }},
        {"Bairro", [](P& w, const TcbEndereco& e) { w.text(e.Bairro()); }},
        {"Cidade", [](P& w, const TcbEndereco& e) { w.text(e.Cidade()); }},
        {"Estado", [](P& w, const TcbEndereco& e) { w.text(e.Estado()); }},
        {"CEP", [](P& w, const TcbEndereco& e) { w.text(e.CEP()); }},
        {"EMail", [](P& w, const TcbEndereco& e) { w.text(e.EMail()); }},
    });
    return fields;
}

const P::Fields<TcbContaBancaria>& conta_fields() {
    // Banco is a one-field object written from its own table over the same account.
    static const auto banco = in_key_order<TcbContaBancaria>(
        {{"Codigo", [](P& w, const TcbContaBancaria& c) { w.text(c.Banco().Codigo()); }}});
    static const auto fields = in_key_order<TcbContaBancaria>({
        {"Banco", [](P& w, const TcbContaBancaria& c) { w.object(banco, c); }},
        {"CodigoAgencia", [](P& w, const TcbContaBancaria& c) { w.text(c.CodigoAgencia()); }},
        {"DigitoAgencia", [](P& w, const TcbContaBancaria& c) { w.text(c.DigitoAgencia()); }},
        {"NumeroConta", [](P& w, const TcbContaBancaria& c) { w.text(c.NumeroConta()); }},
        {"DigitoConta", [](P& w, const TcbContaBancaria& c) { w.text(c.DigitoConta()); }},
        {"NomeCliente", [](P& w, const TcbContaBancaria& c) { w.text(c.NomeCliente()); }},
    });
    return fields;
}

// Left unsorted: cedente_fields adds two fields first, and each caller passes its final list
// through in_key_order.
template <class T>
P::Fields<T> pessoa_fields() {
    return {
        {"TipoInscricao", [](P& w, const T& p) { w.name(tipo_inscricao_names(), p.TipoInscricao()); }},
        {"NumeroCPFCGC", [](P& w, const T& p) { w.text(p.NumeroCPFCGC()); }},
        {"Nome", [](P& w, const T& p) { w.text(p.Nome()); }},
        {"Endereco", [](P& w, const T& p) { w.object(endereco_fields(), p.Endereco()); }},
        {"ContaBancaria", [](P& w, const T& p) { w.object(conta_fields(), p.ContaBancaria()); }},
    };
}

const P::Fields<TcbCedente>& cedente_fields() {
    static const auto fields = [] {
        auto f = pessoa_fields<TcbCedente>();
        f.push_back({"CodigoCedente", [](P& w, const TcbCedente& c) { w.text(c.CodigoCedente()); }});
        f.push_back({"DigitoCodigoCedente", [](P& w, const TcbCedente& c) { w.text(c.DigitoCodigoCedente()); }});
        return in_key_order(std::move(f));
    }();
    return fields;
}

const P::Fields<TcbPessoa>& sacado_fields() {
    static const auto fields = in_key_order(pessoa_fields<TcbPessoa>());
    return fields;
}

#define TITLE_TEXT(Name) {#Name, [](P& w, const TcbTitulo& t) { w.text(t.Name()); }}
#define TITLE_DATE(Name) {#Name, [](P& w, const TcbTitulo& t) { w.date(t.Name()); }}
#define TITLE_MONEY(Name) {#Name, [](P& w, const TcbTitulo& t) { w.money(t.Name()); }}

// The same fields and value forms as titulo_to_json: names for enums, dates as text or null,
// amounts as strings with two to four decimals, and MargemBoleto as a number.
const P::Fields<TcbTitulo>& titulo_fields() {
    static const auto fields = in_key_order<TcbTitulo>({
        {"TipoOcorrencia", [](P& w, const TcbTitulo& t) { w.name(tipo_ocorrencia_names(), t.TipoOcorrencia()); }},
        TITLE_TEXT(OcorrenciaOriginal),
        TITLE_TEXT(DescricaoOcorrenciaOriginal),
        TITLE_TEXT(MotivoRejeicaoComando),
        TITLE_TEXT(DescricaoMotivoRejeicaoComando),
        TITLE_TEXT(LocalPagamento),
        {"Cedente", [](P& w, const TcbTitulo& t) { w.object(cedente_fields(), t.Cedente()); }},
        {"Sacado", [](P& w, const TcbTitulo& t) { w.object(sacado_fields(), t.Sacado()); }},
        TITLE_TEXT(SeuNumero),
        TITLE_TEXT(NossoNumero),
        TITLE_TEXT(NumeroDocumento),
        TITLE_TEXT(Carteira),
        {"AceiteDocumento", [](P& w, const TcbTitulo& t) { w.name(aceite_documento_names(), t.AceiteDocumento()); }},
        {"EspecieDocumento", [](P& w, const TcbTitulo& t) { w.name(especie_documento_names(), t.EspecieDocumento()); }},
        TITLE_DATE(DataProcessamento),
        TITLE_DATE(DataDocumento),
        TITLE_DATE(DataVencimento),
        TITLE_DATE(DataOcorrencia),
        TITLE_DATE(DataCredito),
        TITLE_DATE(DataAbatimento),
        TITLE_DATE(DataDesconto),
        TITLE_DATE(DataMoraJuros),
        TITLE_DATE(DataProtesto),
        TITLE_DATE(DataBaixa),
        TITLE_MONEY(ValorDocumento),
        TITLE_MONEY(ValorDespesaCobranca),
        TITLE_MONEY(ValorAbatimento),
        TITLE_MONEY(ValorDesconto),
        TITLE_MONEY(ValorMoraJuros),
        TITLE_MONEY(ValorIOF),
        TITLE_MONEY(ValorOutrasDespesas),
        TITLE_MONEY(ValorOutrosCreditos),
        {"Instrucoes", [](P& w, const TcbTitulo& t) { w.lines(*t.Instrucoes()); }},
        {"ExibirInstrucoesAutomaticas", [](P& w, const TcbTitulo& t) { w.boolean(t.ExibirInstrucoesAutomaticas()); }},
        {"EmissaoBoleto", [](P& w, const TcbTitulo& t) { w.name(emissao_boleto_names(), t.EmissaoBoleto()); }},
        TITLE_TEXT(NumeroAns),
        TITLE_TEXT(EspecieDoc2),
        TITLE_TEXT(Sacador),
        {"MargemBoleto", [](P& w, const TcbTitulo& t) { w.integer(t.MargemBoleto()); }},
        {"Mensagens", [](P& w, const TcbTitulo& t) { w.lines(*t.Mensagens()); }},
    });
    return fields;
}

#undef TITLE_TEXT
#undef TITLE_DATE
#undef TITLE_MONEY

}  // namespace

// Appends to out without clearing it; depth is the level at which the title's object sits in the
// surrounding text.
void append_titulo_json(const TcbTitulo& titulo, int depth, std::string& out) {
    PrettyText(out, depth).object(titulo_fields(), titulo);
}

// Writes the keys cobranca_from_json reads, with each entry of Titulos written through
// titulo_to_json and a DataArquivo of 0 written as null.
json cobranca_to_json(const TcbCobranca& b) {
    // Must match the list in cobranca_from_json, index for index.
    static constexpr std::string_view kLayouts[] = {"laCNAB240", "laCNAB400", "laInvalido"};
    json titulos = json::array();
    for (int i = 0; i < b.Titulos.Count(); ++i) titulos.push_back(titulo_to_json(*As<TcbTitulo>(b.Titulos[i])));
    return {{"NomeArquivoRetorno", b.NomeArquivoRetorno},
            {"NumeroArquivo", b.NumeroArquivo},
            {"DataArquivo", b.DataArquivo == 0 ? json(nullptr) : json(date_text(b.DataArquivo))},
            {"LayoutArquivo", kLayouts[b.LayoutArquivo]},
            {"AmbienteArquivo", b.AmbienteArquivo},
            {"Titulos", titulos}};
}

// index counts from 0 and is shown from 1: index 0 with NossoNumero 123 gives "Título 1 (Nosso
// Número: 123): ".
std::string titulo_em_lote(int index, std::string_view nosso_numero) {
    return Format("Título %d (Nosso Número: %s): ", {index + 1, std::string(nosso_numero)});
}

// Reads one title of a list. On failure the message is prefixed with the title's position and its
// NossoNumero, if the object holds one as a string, and the same exception is rethrown so its type
// is kept.
void titulo_da_lista(const json& j, int index, TcbTitulo& t) {
    try {
        titulo_from_json(j, t);
    } catch (Exception& e) {
        // A list item that is not an object has no NossoNumero, so the prefix shows that part
        // empty.
        const auto it = j.is_object() ? j.find("NossoNumero") : j.end();
        e.SetMessage(titulo_em_lote(index, it != j.end() && it->is_string() ? it->get<std::string>() : "") +
                     e.Message());
        throw;
    }
}

}  // namespace billing

// ---------------------------------------------------------------------------
// A title read straight from its JSON text.

namespace billing {

namespace {

// Thrown when the text holds something left to titulo_from_json.
struct LeaveIt {};

// Keys of one JSON object kind, found by a hash of their bytes.
class Keys {
public:
    // -1 marks a free slot.
    Keys() { slots_.fill(-1); }
    Keys(std::initializer_list<std::string_view> names) : Keys() {
        for (std::string_view n : names) add(n);
    }
    // The next key; the first of equal ones is found.
    void add(std::string_view name) {
        // Linear probing over 256 slots. Each call appends to names_, even for a repeated name,
        // which then gets no slot, so find gives the first one's index. Indexes otherwise follow
        // the order of addition, which TitleText's field switches rely on.
        names_.push_back(name);
        // Refuses the 129th name, so at most half the slots are taken and probing in add and find
        // always reaches a free slot.
        if (names_.size() * 2 > kSlots) throw Exception("Keys: too many keys");
        std::size_t h = hash(name);
        while (slots_[h] >= 0) {
            if (names_[std::size_t(slots_[h])] == name) return;
            h = (h + 1) & (kSlots - 1);
        }
        slots_[h] = static_cast<int>(names_.size() - 1);
    }
    // The key's index in the list, or -1.
    int find(std::string_view key) const {
        // A free slot ends the probe: the key was never added.
        for (std::size_t h = hash(key);; h = (h + 1) & (kSlots - 1)) {
            const int i = slots_[h];
            if (i < 0) return -1;
            if (names_[std::size_t(i)] == key) return i;
        }
    }

private:
    static constexpr std::size_t kSlots = 256;
    // A length-seeded multiply-by-31 hash of the bytes, masked to the slot count. The count must
    // stay a power of two for the mask and the probe step to work.
    static std::size_t hash(std::string_view k) {
        std::size_t h = k.size() * 131;
        for (char c : k) h = h * 31 + static_cast<unsigned char>(c);
        return h & (kSlots - 1);
    }
    // Views, not copies: added names must outlive the Keys.
    std::vector<std::string_view> names_;
    std::array<int, kSlots> slots_;
};

// Well-formed UTF-8 as the JSON parser accepts it in strings.
bool utf8_ok(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Applies the same lead-byte and second-byte ranges as PrettyText's valid_utf8, so that check
    // accepts any text taken here.
    auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    auto cont = [](unsigned char x) { return (x & 0xC0) == 0x80; };
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const unsigned char c1 = at(i + 1);
        if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(c1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const bool ok = c == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF) : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F) : cont(c1);
            if (!ok || !cont(at(i + 2))) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const bool ok = c == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF) : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F) : cont(c1);
            if (!ok || !cont(at(i + 2)) || !cont(at(i + 3))) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Reads the JSON text of one title. Takes only what it reads exactly as
// titulo_from_json reads the parsed value: strings without escapes, null,
// true and false; anything else (a number, an escape, an unknown or
// repeated key, a value a field refuses, malformed JSON) is left to it.
class TitleText {
public:
    // Keeps pointers into text, so the text must outlive the reader; string() returns views into
    // it.
    TitleText(std::string_view text) : p_(text.data()), e_(text.data() + text.size()) {}

    // Reads the title's object; the length of its text.
    std::size_t titulo(TcbTitulo& t) {
        // The length counts from where reading began, including blanks before the object, up to
        // its closing brace. Anything after it is left for at_end or the caller.
        const char* from = p_;
        object(titulo_keys(), [&](int k) { titulo_field(k, t); });
        return std::size_t(p_ - from);
    }
    // Only blanks may follow the title's object for the text to count as fully read.
    bool at_end() {
        blanks();
        return p_ == e_;
    }

private:
    // Each key's position here is its case number in titulo_field, e.g. Classe is 39 and Modelo is
    // 40. MargemBoleto is not listed, so object() finds -1 for it and leaves the title.
    static const Keys& titulo_keys() {
        static const Keys k = {"TipoOcorrencia", "OcorrenciaOriginal", "DescricaoOcorrenciaOriginal",
                               "MotivoRejeicaoComando", "DescricaoMotivoRejeicaoComando", "LocalPagamento",
                               "Cedente", "Sacado", "SeuNumero", "NossoNumero", "NumeroDocumento", "Carteira",
                               "AceiteDocumento", "EspecieDocumento", "DataProcessamento", "DataDocumento",
                               "DataVencimento", "DataOcorrencia", "DataCredito", "DataAbatimento", "DataDesconto",
                               "DataMoraJuros", "DataProtesto", "DataBaixa", "ValorDocumento",
                               "ValorDespesaCobranca", "ValorAbatimento", "ValorDesconto", "ValorMoraJuros",
                               "ValorIOF", "ValorOutrasDespesas", "ValorOutrosCreditos", "Instrucoes",
                               "ExibirInstrucoesAutomaticas", "EmissaoBoleto", "NumeroAns", "EspecieDoc2", "Sacador",
                               "Mensagens", "Classe", "Modelo"};
        return k;
    }
    // Shared by Cedente and Sacado; indexes 5 and 6 are honoured only for a Cedente.
    static const Keys& pessoa_keys() {
        static const Keys k = {"TipoInscricao", "NumeroCPFCGC", "Nome", "Endereco", "ContaBancaria",
                               "CodigoCedente", "DigitoCodigoCedente"};
        return k;
    }
    static const Keys& endereco_keys() {
        static const Keys k = {"Rua", "Numero", "Complemento", "Bairro", "Cidade", "Estado", "CEP", "EMail"};
        return k;
    }
    static const Keys& conta_keys() {
        static const Keys k = {"Banco", "CodigoAgencia", "DigitoAgencia", "NumeroConta", "DigitoConta",
                               "NomeCliente"};
        return k;
    }
    static const Keys& banco_keys() {
        static const Keys k = {"Codigo"};
        return k;
    }

    // Runs with p_ at the value of key k; each case consumes exactly that value.
    void titulo_field(int k, TcbTitulo& t) {
        switch (k) {
            case 0: t.SetTipoOcorrencia(named<TTipoOcorrencia>(tipo_ocorrencia_names())); break;
            case 1: t.SetOcorrenciaOriginal(text()); break;
            case 2: t.SetDescricaoOcorrenciaOriginal(text()); break;
            case 3: t.SetMotivoRejeicaoComando(text()); break;
            case 4: t.SetDescricaoMotivoRejeicaoComando(text()); break;
            case 5: t.SetLocalPagamento(text()); break;
            case 6: pessoa(t.Cedente(), true); break;
            case 7: pessoa(t.Sacado(), false); break;
            case 8: t.SetSeuNumero(text()); break;
            case 9: t.SetNossoNumero(text()); break;
            case 10: t.SetNumeroDocumento(text()); break;
            case 11: t.SetCarteira(text()); break;
            case 12: t.SetAceiteDocumento(named<TAceiteDocumento>(aceite_documento_names())); break;
            case 13: t.SetEspecieDocumento(named<TEspecieDocumento>(especie_documento_names())); break;
            case 14: t.SetDataProcessamento(date()); break;
            case 15: t.SetDataDocumento(date()); break;
            case 16: t.SetDataVencimento(date()); break;
            case 17: t.SetDataOcorrencia(date()); break;
            case 18: t.SetDataCredito(date()); break;
            case 19: t.SetDataAbatimento(date()); break;
            case 20: t.SetDataDesconto(date()); break;
            case 21: t.SetDataMoraJuros(date()); break;
            case 22: t.SetDataProtesto(date()); break;
            case 23: t.SetDataBaixa(date()); break;
            case 24: t.SetValorDocumento(money()); break;
            case 25: t.SetValorDespesaCobranca(money()); break;
            case 26: t.SetValorAbatimento(money()); break;
            case 27: t.SetValorDesconto(money()); break;
            case 28: t.SetValorMoraJuros(money()); break;
            case 29: t.SetValorIOF(money()); break;
            case 30: t.SetValorOutrasDespesas(money()); break;
            case 31: t.SetValorOutrosCreditos(money()); break;
            case 32: lines(*t.Instrucoes()); break;
            case 33: t.SetExibirInstrucoesAutomaticas(boolean()); break;
            case 34: t.SetEmissaoBoleto(named<TEmissaoBoleto>(emissao_boleto_names())); break;
            case 35: t.SetNumeroAns(text()); break;
            case 36: t.SetEspecieDoc2(text()); break;
            case 37: t.SetSacador(text()); break;
            case 38: lines(*t.Mensagens()); break;
            case 39:
                // A mismatch is left so that titulo_from_json gives its worded error; a match sets
                // nothing.
                if (!SameText(string(), t.ClassName())) throw LeaveIt{};
                break;
            case 40:
                if (!SameText(string(), t.Profile().unit)) throw LeaveIt{};
                break;
            default: throw LeaveIt{};  // MargemBoleto (a number) among others
        }
    }

    // cedente says whether the Cedente-only keys 5 and 6 are allowed. if constexpr keeps their
    // setters from being compiled for TcbPessoa, where those keys are left.
    template <class P>
    void pessoa(P& p, bool cedente) {
        object(pessoa_keys(), [&](int k) {
            switch (k) {
                case 0: p.SetTipoInscricao(named<TTipoInscricao>(tipo_inscricao_names())); break;
                case 1: p.SetNumeroCPFCGC(text()); break;
                case 2: p.SetNome(text()); break;
                case 3: endereco(p.Endereco()); break;
                case 4: conta(p.ContaBancaria()); break;
                default:
                    if constexpr (std::is_same_v<P, TcbCedente>) {
                        if (cedente && k == 5) {
                            p.SetCodigoCedente(text());
                            break;
                        }
                        if (cedente && k == 6) {
                            p.SetDigitoCodigoCedente(text());
                            break;
                        }
                    }
                    throw LeaveIt{};
            }
        });
    }

    void endereco(TcbEndereco& e) {
        object(endereco_keys(), [&](int k) {
            switch (k) {
                case 0: e.SetRua(text()); break;
                case 1: e.SetNumero(text()); break;
                case 2: e.SetComplemento(text()); break;
                case 3: e.SetBairro(text()); break;
                case 4: e.SetCidade(text()); break;
                case 5: e.SetEstado(text()); break;
                case 6: e.SetCEP(text()); break;
                case 7: e.SetEMail(text()); break;
                default: throw LeaveIt{};
            }
        });
    }

    void conta(TcbContaBancaria& c) {
        object(conta_keys(), [&](int k) {
            switch (k) {
                case 0:
                    // banco_keys holds only Codigo, so the field index is ignored. A code that
                    // is_bank_code refuses is left for titulo_from_json's message.
                    object(banco_keys(), [&](int) {
                        std::string code = text();
                        if (!is_bank_code(code)) throw LeaveIt{};
                        c.Banco().SetCodigo(code);
                    });
                    break;
                case 1: c.SetCodigoAgencia(text()); break;
                case 2: c.SetDigitoAgencia(text()); break;
                case 3: c.SetNumeroConta(text()); break;
                case 4: c.SetDigitoConta(text()); break;
                case 5: c.SetNomeCliente(text()); break;
                default: throw LeaveIt{};
            }
        });
    }

    // An object of known keys, each read once by `field`.
    template <class Field>
    void object(const Keys& keys, Field&& field) {
        // Each index is a bit of seen, so a repeated key is left for parse_json to refuse; the 41
        // title keys fit in 64 bits. An empty object sets nothing. A comma before } fails in
        // string() at the missing quote.
        blanks();
        expect('{');
        blanks();
        if (p_ < e_ && *p_ == '}') {
            ++p_;
            return;
        }
        std::uint64_t seen = 0;
        for (;;) {
            // string() also refuses an escaped key, so a key written with an escape is left even
            // when it names a known field.
            const int k = keys.find(string());
            if (k < 0 || (seen >> k & 1) != 0) throw LeaveIt{};
            seen |= std::uint64_t(1) << k;
            blanks();
            expect(':');
            blanks();
            field(k);
            blanks();
            if (p_ < e_ && *p_ == ',') {
                ++p_;
                blanks();
                continue;
            }
            expect('}');
            return;
        }
    }

    // JSON's four whitespace characters and no others.
    void blanks() {
        while (p_ < e_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    void expect(char c) {
        if (p_ == e_ || *p_ != c) throw LeaveIt{};
        ++p_;
    }
    // Compares bytes only, without looking at what follows, so in "nullx" the x is met by the next
    // expect and the title is left.
    bool literal(std::string_view word) {
        if (std::size_t(e_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // A string without escapes or control characters.
    std::string_view string() {
        expect('"');
        const char* from = p_;
        bool ascii = true;
        // Eight plain bytes at a time: none a quote, a backslash, a control
        // character or outside ASCII.
        while (e_ - p_ >= 8) {
            // has_zero flags a zero byte, so the first two terms find a quote or a backslash. The
            // third term flags a byte below 0x20, and the last any byte of 0x80 or more. A flagged
            // group is rescanned byte by byte below, and groups skipped here are plain ASCII.
            std::uint64_t x = 0;
            std::memcpy(&x, p_, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
            auto has_zero = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
            const std::uint64_t stop = has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\')) |
                                       ((x - kOnes * 0x20) & ~x & kHigh) | (x & kHigh);
            if (stop != 0) break;
            p_ += 8;
        }
        // Goes byte by byte to the closing quote; an escape or control byte is left to the full
        // parser.
        while (p_ < e_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20 || c == '\\') throw LeaveIt{};
            ascii = ascii && c < 0x80;
            ++p_;
        }
        // No closing quote before the end of the text.
        if (p_ == e_) throw LeaveIt{};
        const std::string_view s(from, std::size_t(p_ - from));
        ++p_;
        // UTF-8 is checked only when some byte was 0x80 or more. The view points into the text, so
        // it lives as long as the text does.
        if (!ascii && !utf8_ok(s)) throw LeaveIt{};
        return s;
    }
    std::string text() { return std::string(string()); }

    // A value name of an enumeration: its index in `names` (one list per E).
    template <class E>
    E named(std::span<const std::string_view> names) {
        // The static is built on the first call for each E from that call's names, so every call
        // for one E has to pass the same list. A name found by exact bytes is cast to its index;
        // any other is left for enum_of.
        static const Keys keys = [&] {
            Keys k;
            for (std::string_view n : names) k.add(n);
            return k;
        }();
        const int e = keys.find(string());
        if (e < 0) throw LeaveIt{};
        return static_cast<E>(e);
    }

    TDateTime date() {
        // null gives 0. A string of digits in YYYY-MM-DD form is decoded here, and any other
        // string goes to parse_date, so either way the result matches what date_of gives. A
        // failure is left for titulo_from_json to word.
        if (literal("null")) return 0;
        const std::string_view s = string();
        auto digit = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
        if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) &&
            digit(5) && digit(6) && digit(8) && digit(9)) {
            auto num = [&](std::size_t i, std::size_t n) {
                int v = 0;
                for (std::size_t k = i; k < i + n; ++k) v = v * 10 + (s[k] - '0');
                return v;
            };
            const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
            TDateTime date = 0;
            if (m < 1 || m > 12 || d < 1 || d > 31 || !TryEncodeDate(y, m, d, date)) throw LeaveIt{};
            return date;
        }
        try {
            return parse_date(s);
        } catch (const Exception&) {
            throw LeaveIt{};
        }
    }

    Currency money() {
        // Only a string is taken: an amount written as a number is left, since only parse_json
        // keeps its written text.
        const std::string_view s = string();
        try {
            return parse_currency(s);
        } catch (const Exception&) {
            throw LeaveIt{};
        }
    }

    // Only the bare literals; a quoted "true" is left.
    bool boolean() {
        if (literal("true")) return true;
        if (literal("false")) return false;
        throw LeaveIt{};
    }

    // Reads into a scratch list and assigns at the end, like lines_of. An integer line, which
    // lines_of takes as its digits, is left here.
    void lines(TStrings& into) {
        TStringList read;
        expect('[');
        blanks();
        if (p_ < e_ && *p_ == ']') {
            ++p_;
        } else {
            for (;;) {
                read.Add(text());
                blanks();
                if (p_ < e_ && *p_ == ',') {
                    ++p_;
                    blanks();
                    continue;
                }
                expect(']');
                break;
            }
        }
        into.Assign(&read);
    }

    // The current position and the end of the text; p_ only moves forward.
    const char* p_;
    const char* e_;
};

}  // namespace

// true means t was read entirely here. With used, text may follow the object and *used gets the
// length read; without it, only blanks may follow. On false, fields read before the point where
// reading stopped may already be set in t.
bool titulo_from_json_text(std::string_view text, TcbTitulo& t, std::size_t* used) {
    try {
        TitleText reader(text);
        const std::size_t n = reader.titulo(t);
        if (used != nullptr) {
            *used = n;
            return true;
        }
        return reader.at_end();
    } catch (const LeaveIt&) {
        return false;
    } catch (const Exception&) {
        return false;  // a setter's refusal: titulo_from_json words it
    }
}

}  // namespace billing
