/*
 * Reads eval's options and may open one read-only query named Query, then compiles the expression
 * and prints its value once, once per record, or once after aggregating over all records. The
 * query goes into a dataset list that both the environment and the evaluator are given, so names
 * in the expression and in --env definitions can refer to its fields. Entries are defined first,
 * then prepared, and only then is the expression compiled and evaluated. Compiled state and
 * prepared entries are released after evaluation, whether it finished or threw an Exception.
 */
#include "report/tool/EvalCommands.h"

#include <iostream>
#include <memory>
#include <optional>

#include "platform/data/ToolArguments.h"
#include "platform/data/DBTables.h"
#include "platform/os/ToolOptions.h"
#include "report/expr/BRExpr.h"

namespace report::tool {

namespace {

const char* const kUsage =
    "usage: report-tool eval [--db FILE --sql QUERY] [--each|--aggregate] [--env NAME=EXPR]... EXPR\n"
    "  prints the kind and value of EXPR: once; with --each once per record of the query;\n"
    "  with --aggregate once, after aggregating over every record. The query's dataset is\n"
    "  named Query; --env defines report variables (NAME=EXPR).\n";

int usage(std::ostream& err, const std::string& problem) {
    err << "report-tool eval: " << problem << '\n' << kUsage;
    return 2;
}

// Prints a value; answers whether it was an error.
bool print(std::ostream& out, const EvalValue& v) {
    // An error value shows its own message text in place of the formatted result, so its line is
    // the kind name followed by the message.
    out << report::ValueKindName(v.Kind) << ' ' << (v.Kind == vkError ? v.Text : FormatEvalResult(v)) << '\n';
    return v.Kind == vkError;
}

}  // namespace

const std::vector<os::CommandLine::Option>& eval_options() {
    static const std::vector<os::CommandLine::Option> options{
        {"--db", true}, {"--sql", true}, {"--env", true}, {"--each", false}, {"--aggregate", false}};
    return options;
}

int eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> db, sql, expression;
    enum { Once, Each, Aggregate } mode = Once;
    std::vector<std::pair<std::string, std::string>> entries;
    // An expression may start with "--" after a "--".
    const os::CommandLine line(args, eval_options());
    if (!line.unknown().empty()) return usage(err, "unknown option " + data::shown_argument(line.unknown()));
    if (!line.missing_value().empty()) return usage(err, line.missing_value() + " needs a value");
    for (const auto& [a, value] : line.given()) {
        if (a == "--db") {
            db = value;
        } else if (a == "--sql") {
            sql = value;
        } else if (a == "--env") {
            std::size_t eq = value.find('=');
            // Only the first '=' splits: "a=b=c" defines a as "b=c", "a=" defines a with empty
            // text, and "=x" is refused because its name would be empty.
            if (eq == std::string::npos || eq == 0) return usage(err, "--env takes NAME=EXPR");
            entries.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else {
            // A second mode flag is refused even when it repeats the first, since mode has already
            // left Once: "--each --each" is a usage error.
            if (mode != Once) return usage(err, "--each and --aggregate go alone");
            mode = a == "--each" ? Each : Aggregate;
        }
    }
    // The checks run in a fixed order, so with several faults only the first is reported, e.g. "no
    // expression" comes before "--db and --sql go together".
    if (line.plain().size() > 1) return usage(err, "one expression");
    if (!line.plain().empty()) expression = line.plain()[0];
    if (!expression) return usage(err, "no expression");
    if (db.has_value() != sql.has_value()) return usage(err, "--db and --sql go together");
    if (mode != Once && !db) return usage(err, "--each and --aggregate need --db and --sql");

    TQuery query(nullptr);
    TList datasets;
    if (db) {
        // A file must be there; a name that is none is not shown (it may be
        // a connection string mistyped, a password in it), and neither is a
        // connection string.
        if (!data::is_connection_string(*db)) {
            try {
                data::check_database_file(*db);
            } catch (const Exception& e) {
                err << os::error_line("report-tool", e.Message()) << '\n';
                return 1;
            }
        }
        // The tool only reads: the database is opened read-only, so a command
        // that would change it fails. The records are visited once, front to
        // back: only a block of them is held at a time.
        query.SetName("Query");
        query.SetDatabaseName(*db);
        query.SetReadOnlyDatabase(true);
        // In Once mode the query is only opened and never walked, so it keeps a cursor that can
        // move both ways.
        query.SetUniDirectional(mode != Once);
        query.SQL()->Add(*sql);
        try {
            query.Open();
        } catch (const Exception& e) {
            err << os::error_line("report-tool", e.Message()) << '\n';
            return 1;
        }
        datasets.Add(&query);
    }

    TBREvEnvironment environment;
    if (db) environment.UseDataSetList(&datasets);
    for (const auto& [name, text] : entries) environment.DefineEntry(name, text);
    // Preparing comes after every DefineEntry, so an entry can name one defined after it on the
    // command line.
    environment.PrepareEntries();

    TBREvaluator evaluator;
    if (db) evaluator.UseDataSetList(&datasets);
    evaluator.NameEnvironment = &environment;
    evaluator.CompileExpression(*expression);
    // Aggregates start empty here; in Once mode nothing is accumulated before the single
    // evaluation.
    evaluator.ResetAggregates();

    EvalValue v;
    int status = 0;
    try {
        switch (mode) {
        case Once:
            evaluator.EvaluateCompiled(v);
            // An error value is still printed; it only sets the exit status to 1.
            if (print(out, v)) status = 1;
            break;
        case Each:
            for (query.First(); !query.Eof(); query.Next()) {
                // On each record, accumulating comes before evaluating, so the value printed for a
                // record is computed after that record was added. An error value on one record
                // does not stop the loop; the status becomes 1 if any record gave one.
                evaluator.AccumulateAggregates();
                evaluator.EvaluateCompiled(v);
                if (print(out, v)) status = 1;
            }
            break;
        case Aggregate:
            for (query.First(); !query.Eof(); query.Next()) evaluator.AccumulateAggregates();
            evaluator.EvaluateCompiled(v);
            if (print(out, v)) status = 1;
            break;
        }
    } catch (const Exception& e) {
        // An Exception stops the remaining records, but lines already printed stay on out.
        err << os::error_line("report-tool", e.Message()) << '\n';
        status = 1;
    }
    evaluator.ReleaseCompiled();
    environment.UnprepareEntries();
    return status;
}

}  // namespace report::tool
