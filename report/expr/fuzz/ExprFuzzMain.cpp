// libFuzzer target over the expression compiler and evaluator with report
// variables: the input's lines are NAME=EXPR report variables, the last line
// the expression. It is compiled against an environment holding the
// variables and a dataset Orders of two records (one of nulls), then
// evaluated once, per record with its aggregates, and after them. Any text
// must end in a value, an error value or Exception, never a crash, a hang,
// a runaway allocation or another exception. Compiling (the variables and
// the expression) takes heap in proportion to the input (HeapWatch.h): a
// compiler that copied what remained of the text at every level of the
// grammar took some 8 MB for an input of 8 KB. Evaluating is not judged so:
// variables that each repeat the one before make texts that grow as the
// power of their number, as a report's would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/MemoryDataSet.h"
#include "report/expr/BRExpr.h"
#include "tests/fuzz/HeapWatch.h"

namespace {

// The heap that compiling an input of `size` bytes may take: some 110 bytes
// an element, an element for every two characters at most (a call's
// arguments "1,1,1"), and room for the function library's lookups.
std::size_t compile_budget(std::size_t size) { return (std::size_t(1) << 20) + 64 * size; }

struct Orders {
    TMemoryDataSet set{nullptr};
    TList list;
    Orders() {
        InitExpressionLibrary();
        set.SetName("Orders");
        set.AddField("Name", ftString, 40);
        set.AddField("Amount", ftFloat);
        set.AddField("Qty", ftInteger);
        set.AddField("Date", ftDate);
        set.AddField("Memo", ftMemo);
        set.AddField("Big", ftLargeint);
        set.AddField("Paid", ftBCD);
        set.AddField("Stamp", ftDateTime);
        set.AddField("Ok", ftBoolean);
        set.AppendRecord({"Widget", "12.5", "3", "2024-02-29", std::string(300, 'm'), "9000000000", "10.25",
                          "2024-03-01 14:30:05.000", "1"});
        set.AppendRecord({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt});
        set.Open();
        list.Add(&set);
    }
};

void evaluate(TBREvaluator& ev) {
    EvalValue v;
    try {
        ev.EvaluateCompiled(v);
        (void)FormatEvalResult(v);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Orders orders;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> variables;
    std::size_t end;
    while ((end = text.find('\n')) != std::string_view::npos && variables.size() < 8) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        variables.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    TBREvEnvironment environment;
    environment.UseDataSetList(&orders.list);
    TBREvaluator ev;
    try {
        {
            const fuzz_support::HeapWatch heap;
            for (const auto& [name, expression] : variables) environment.DefineEntry(name, expression);
            environment.PrepareEntries();
            ev.UseDataSetList(&orders.list);
            ev.NameEnvironment = &environment;
            ev.CompileExpression(std::string(text));
            if (heap.peak() > compile_budget(size)) {
                std::fprintf(stderr, "expr_fuzz: compiling %zu bytes took %zu bytes of heap (%zu allowed)\n", size,
                             heap.peak(), compile_budget(size));
                __builtin_trap();
            }
        }
        ev.ResetAggregates();
        evaluate(ev);
        for (orders.set.First(); !orders.set.Eof(); orders.set.Next()) {
            ev.AccumulateAggregates();
            evaluate(ev);
        }
        evaluate(ev);
    } catch (const Exception&) {
    }
    ev.ReleaseCompiled();
    if (environment.IsPrepared()) environment.UnprepareEntries();
    return 0;
}
