/*
 * Implements the tool's model commands and the state behind its --model option. take_model_option
 * strips "--model UNIT" pairs from an argument list and stores the chosen profile in a file-local
 * pointer. current_model, title_model, bank_model and the class and digit helpers all read that
 * pointer and fall back to the engine's profile while it is unset, so the option must be taken
 * before they are called. model_command dispatches lookup, new-title, classes and schemes, and
 * returns nullopt for any other name so the caller can try other commands.
 */
#include "billing/tool/ModelCommands.h"

#include "billing/DigitSchemes.h"
#include "billing/PluginClasses.h"
#include "billing/Startup.h"
#include "billing/TitleJson.h"
#include "billing/cbCobranca.h"
#include "billing/clients/Startup.h"
#include "billing/tool/BankCode.h"
#include "platform/os/InputFile.h"
#include "platform/os/ToolOptions.h"

#include <cerrno>
#include <iostream>
#include <limits>

using nlohmann::json;

namespace billing::tool {

namespace {

// Null until a --model is taken; after that it stays set, and a later --model overwrites it.
const ModelProfile* g_model = nullptr;

// Any value that fits in int is accepted, zero and negatives included; scheme_digit alone rejects
// zero, and only for cyclic schemes.
int parse_base(const std::string& s) {
    if (const auto v = os::bounded_integer(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return int(*v);
    throw Exception("base inválida: " + s);
}

// A title of the title model, filled from a JSON file when one is given.
std::unique_ptr<TcbTitulo> title_from(const std::string& file) {
    // Built on title_model, so a partial copy still gets an engine title; with no file the title
    // keeps its defaults.
    auto t = std::make_unique<TcbTitulo>(title_model());
    if (file.empty()) return t;
    os::InputFile in(file, os::ToolLanguage::portuguese);
    titulo_from_json(parse_json(in.stream()), *t);
    return t;
}

// lookup UNIT nome|digito CODE [TITLE.json]
int lookup(const std::vector<std::string>& a) {
    // Three or four arguments: the unit, which answer is wanted, the code, and an optional title
    // file.
    if (a.size() < 3 || a.size() > 4 || (a[1] != "nome" && a[1] != "digito")) {
        std::cerr << "uso: billing-tool lookup UNIDADE nome|digito CÓDIGO [TÍTULO.json]\n";
        return 2;
    }
    // The option parser is reused on a two-item list headed by "--model", so the match is at index
    // 0 and the per-command refusal is skipped.
    take_model_option({"--model", a[0]});
    const ModelProfile& model = current_model();
    const std::string code = bank_code(a[2]);
    // The title named is an input whichever answer is asked for.
    if (a.size() == 4) os::refuse_output_over_inputs("-", {a[3]}, os::ToolLanguage::portuguese);
    // The title named is read whichever answer is asked for: one that cannot be read fails the lookup.
    std::unique_ptr<TcbTitulo> t = title_from(a.size() == 4 ? a[3] : "");
    // The name answer goes through bank_model, which raises for a partial copy; it does not need
    // the check-digit helper.
    if (a[1] == "nome") {
        std::cout << NomeBanco(bank_model(), code) << "\n";
        return 0;
    }
    // The code given replaces any bank code the title JSON carried before the digit is computed.
    require_helper(kHelperDigitoNossoNumero, "DigitoNossoNumero");
    t->Cedente().ContaBancaria().Banco().SetCodigo(code);
    std::cout << DigitoNossoNumero(model, *t) << "\n";
    return 0;
}

// new-title UNIT: a new title of the unit as JSON, with its class.
int new_title(const std::vector<std::string>& a) {
    if (a.size() != 1) {
        std::cerr << "uso: billing-tool new-title UNIDADE\n";
        return 2;
    }
    take_model_option({"--model", a[0]});
    // A partial copy has no title class, so no title of its own can be built.
    if (!current_model().full) {
        throw Exception(std::string(current_model().unit) + " não tem classe de título (cópia parcial)");
    }
    TcbTitulo t(current_model());
    json j = {{"Classe", t.ClassName()}, {"Modelo", std::string(current_model().unit)}};
    // update merges the title's fields over the two header keys, so a title field with the same
    // name would replace one.
    j.update(titulo_to_json(t));
    std::cout << j.dump(2) << "\n";
    return 0;
}

std::string rule_text(const ModelProfile& p, Lookup which) {
    std::string name = plugin_class_name(p, which, "0");
    // The class name is asked for code "0", and the three characters after the profile prefix
    // become <ccc>, printing the rule as a pattern; a model without that lookup prints "-".
    return name.empty() ? "-" : name.replace(p.prefix.size(), 3, "<ccc>");
}

// classes: each model unit once, then each registered bank class with its unit and bank.
int classes(const std::vector<std::string>& a) {
    if (!a.empty()) {
        std::cerr << "uso: billing-tool classes\n";
        return 2;
    }
    // Tab-separated; the title class appears only for full models.
    for (const ModelProfile* p : model_profiles()) {
        std::cout << "model\t" << p->unit << "\t" << (p->full ? "full" : "partial") << "\t"
                  << (p->full ? std::string(p->title_class) : "-") << "\t" << rule_text(*p, Lookup::Nome) << "\t"
                  << rule_text(*p, Lookup::Digito) << "\n";
    }
    for (const PluginClass& c : plugin_classes()) {
        std::cout << "class\t" << c.cls->Name << "\t" << c.unit << "\t" << c.bank << "\n";
    }
    return 0;
}

// schemes: the digit-scheme table.
int schemes() {
    for (const DigitScheme& s : digit_schemes()) std::cout << s.name << "\t" << s.about << "\n";
    return 0;
}

}  // namespace

void start_units() {
    billing::unit_startup();
    billing::clients::unit_startup();
}

// Every "--model" pair is consumed and the last one wins. After the erase, --i makes the loop look
// again at the index that now holds the next argument. For example, {"digit","--model","X","a"}
// matches at i=1 and becomes {"digit","a"}, and i stays 1. At i=0, --i wraps the unsigned counter
// and ++i brings it back to 0.
std::vector<std::string> take_model_option(std::vector<std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--model") continue;
        if (i + 1 >= args.size()) throw Exception("--model pede o nome de uma unidade");
        // The file commands write and read with the engine's model only: a
        // model they would not use is refused rather than ignored.
        const std::string& cmd = args.front();
        // Index 0 is the command name, so an option found there has no command to check.
        if (i > 0 && cmd != "digit" && cmd != "bank" && cmd != "boleto" && cmd != "format") {
            throw Exception("--model não se aplica a " + cmd);
        }
        const ModelProfile* p = find_model_profile(args[i + 1]);
        if (p == nullptr) throw Exception("Modelo desconhecido: \"" + args[i + 1] + "\"");
        g_model = p;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return args;
}

const ModelProfile& current_model() { return g_model != nullptr ? *g_model : engine_profile(); }

const ModelProfile& title_model() { return current_model().full ? current_model() : engine_profile(); }

void require_helper(ProfileHelper helper, std::string_view name) {
    if (!current_model().holds(helper)) {
        throw Exception(std::string(current_model().unit) + " não tem " + std::string(name));
    }
}

const ModelProfile& bank_model() {
    if (!current_model().full) throw Exception(std::string(current_model().unit) + " não tem classe de banco (cópia parcial)");
    return current_model();
}

// The check-digit lookup rule is preferred; the name lookup rule is used only when it yields no
// name.
std::string boleto_class_name(const std::string& ccc) {
    const ModelProfile& m = current_model();
    std::string name = plugin_class_name(m, Lookup::Digito, ccc);
    if (name.empty()) name = plugin_class_name(m, Lookup::Nome, ccc);
    if (name.empty()) throw Exception(std::string(m.unit) + " não procura classes de banco");
    return name;
}

TClass bank_class_named(const std::string& name) {
    const TClass cls = GetClass(name);
    // The name must resolve through GetClass and the class must also be in the plug-in registry.
    if (cls == nullptr || !find_plugin_class(cls)) throw Exception("Classe de banco desconhecida: \"" + name + "\"");
    return cls;
}

std::string class_bank(TClass cls) {
    const std::optional<PluginClass> registered = find_plugin_class(cls);
    if (!registered) throw Exception("Classe de banco desconhecida: \"" + cls->Name + "\"");
    return std::string(registered->bank);
}

std::string digito_nosso_numero(const TcbTitulo& title) {
    // Without the model's helper, the title's own check-digit method answers.
    if (current_model().holds(kHelperDigitoNossoNumero)) return DigitoNossoNumero(current_model(), title);
    return title.DigitoNossoNumero();
}

std::string scheme_digit(const std::vector<std::string>& a) {
    if (a.size() != 3 && a.size() != 4) throw UsageError("digit scheme: número errado de argumentos");
    const DigitScheme* s = find_digit_scheme(a[1]);
    if (s == nullptr) throw Exception("esquema de dígito desconhecido: " + a[1]);
    // A given BASE overrides the scheme's own base. Cyclic weights need a nonzero base, whether it
    // comes from the argument or from the scheme.
    const int base = a.size() == 4 ? parse_base(a[3]) : s->base;
    const bool cyclic = s->weights == Weights::RisingCyclic || s->weights == Weights::FallingCyclic;
    if (cyclic && base == 0) throw Exception("o esquema " + a[1] + " pede uma BASE");
    return digit_of(*s, a[2] == "-" ? std::string() : a[2], base);  // "-" stands for the empty text
}

std::optional<int> model_command(const std::string& cmd, const std::vector<std::string>& args) {
    if (cmd == "lookup") return lookup(args);
    if (cmd == "new-title") return new_title(args);
    if (cmd == "classes") return classes(args);
    // schemes with arguments falls through to nullopt rather than printing a usage message.
    if (cmd == "schemes" && args.empty()) return schemes();
    return std::nullopt;
}

}  // namespace billing::tool
