#include "report/tool/RunCommands.h"

#include "platform/data/ToolArguments.h"
#include "platform/core/HostServices.h"
#include "platform/core/ServiceSlot.h"
#include "platform/data/CommandClock.h"
#include "platform/data/Startup.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/Files.h"
#include "platform/os/Interrupt.h"
#include "platform/os/Process.h"
#include "platform/os/ReplacingFile.h"
#include "platform/os/ToolOptions.h"
#include "report/tool/ToolText.h"
#include "platform/os/SignalCleanup.h"
#include "platform/print/Printers.h"
#include "report/bands/BandRpt.h"
#include "report/bands/BandRptRun.h"
#include "report/engine/HeadlessRun.h"
#include "report/engine/Startup.h"
#include "report/expr/ExpressionErrors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <charconv>
#include <cstring>
#include <set>
#include <tuple>

namespace report::tool {
namespace {

constexpr const char* kRunUsage =
    "usage: report-tool run LAYOUT.json [LAYOUT.json]... [--db FILE] [--env NAME=EXPR]... (--pdf OUT.pdf | --brp OUT.brp | "
    "--printer NAME|URI | --preview)\n";
// The status of a run that printed expression errors in place of values,
// or left out a band that would have printed without end.
constexpr int kRunErrorStatus = 4;
constexpr const char* kDesignUsage = "usage: report-tool design LAYOUT.json OUT.png [--zoom N]\n";

// The units a run needs: fonts measured by Qt on the fixed device, the
// dataset and report classes registered.
struct Units {
    graphics::qt::GraphicsScope qt;
    Units() {
        data::unit_startup();
        report::unit_startup();
    }
    ~Units() {
        report::unit_shutdown();
        data::unit_shutdown();
    }
};

// The console host whose progress answers "cancel" once after Ctrl-C was
// pressed: the run stops at its next record and writes nothing.
class InterruptibleHost : public core::ConsoleHost {
public:
    InterruptibleHost() : core::ConsoleHost("report-tool") {}
    std::unique_ptr<core::ProgressMonitor> BeginProgress(const std::string&) override {
        struct Progress : core::ProgressMonitor {
            explicit Progress(bool& answered) : answered_(answered) {}
            bool Step(int, const std::string&) override {
                if (answered_ || !os::interrupt_requested()) return true;
                answered_ = true;
                return false;
            }
            // Nothing is shown: the steps only look for Ctrl-C.
            bool Shown() const override { return false; }
            bool& answered_;
        };
        return std::make_unique<Progress>(answered_);
    }

private:
    bool answered_ = false;
};

// The page stream of a run shown in the preview: a temporary file, gone when
// the preview is closed (or the tool ends on a signal).
class PreviewFile {
public:
    PreviewFile() : path_(os::create_temp_file("report-run-")), cleanup_(path_) {}
    ~PreviewFile() { DeleteFile(path_); }
    PreviewFile(const PreviewFile&) = delete;
    PreviewFile& operator=(const PreviewFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    os::SignalCleanupPath cleanup_;
};

}  // namespace

const std::vector<os::CommandLine::Option>& run_options() {
    static const std::vector<os::CommandLine::Option> options{
        {"--db", true}, {"--env", true}, {"--pdf", true}, {"--brp", true}, {"--printer", true}, {"--preview", false}};
    return options;
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RunRequest request;
    int targets = 0;
    bool preview = false;
    const os::CommandLine line(args, run_options());
    if (!line.unknown().empty())
        return os::usage_error("report-tool run", kRunUsage, err, "unexpected argument " + data::shown_argument(line.unknown()));
    if (!line.missing_value().empty())
        return os::usage_error("report-tool run", kRunUsage, err, line.missing_value() + " needs a value");
    for (const auto& [a, value] : line.given()) {
        if (a == "--db") {
            request.database = value;
        } else if (a == "--env") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                return os::usage_error("report-tool run", kRunUsage, err, "--env takes NAME=EXPR");
            }
            request.variables.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (a == "--preview") {
            request.target = RunTarget::PageStream;
            preview = true;
            ++targets;
        } else {
            request.target = a == "--pdf" ? RunTarget::Pdf : a == "--brp" ? RunTarget::PageStream : RunTarget::Printer;
            request.output = value;
            ++targets;
        }
    }
    for (const std::string& a : line.plain()) {
        if (a.empty() || a[0] == '-')
            return os::usage_error("report-tool run", kRunUsage, err, "unexpected argument " + data::shown_argument(a));
        if (request.layout.empty()) request.layout = a;
        else request.chained.push_back(a);
    }
    // What is wrong is named before the usage.
    const char* problem = request.layout.empty() ? "no layout named"
                          : targets == 0         ? "no output named (--pdf, --brp, --printer or --preview)"
                          : targets > 1          ? "one output only (--pdf, --brp, --printer or --preview, once)"
                          : request.output.empty() && !preview ? "the output is an empty name"
                                                               : nullptr;
    if (problem) return os::usage_error("report-tool run", kRunUsage, err, problem);
    if ((request.target == RunTarget::Pdf && wrong_output_format(request.output, {"pdf"}, err)) ||
        (request.target == RunTarget::PageStream && !preview && wrong_output_format(request.output, {"brp"}, err)))
        return 2;
    // The preview is refused before the run when no one could see it.
    if (preview && graphics::qt::is_headless()) {
        err << "report-tool: preview needs a display (DISPLAY or WAYLAND_DISPLAY)\n";
        return 1;
    }
    std::unique_ptr<PreviewFile> shown;
    if (preview) {
        shown = std::make_unique<PreviewFile>();
        request.output = shown->path();
    }
    Units units;
    InterruptibleHost host;
    core::ScopedService<core::HostServices*> installed{core::host_slot, &host};
    os::catch_interrupt();
    std::vector<std::string> uris;
    if (request.target == RunTarget::Printer && print::is_printer_uri(request.output)) uris.push_back(request.output);
    print::CupsPrintDevice device(uris);
    request.device = &device;
    // Each distinct expression error is told once, as it first happens; the
    // page shows the message wherever the value would be.
    std::set<std::tuple<std::string, std::string, std::string>> told;
    core::ScopedService<report::ExpressionErrorListener> listener{
        report::expression_error_slot, [&](const report::ExpressionError& e) {
            if (!told.emplace(e.owner, e.expression, e.message).second) return;
            err << "report-tool run: " << e.owner << ": expression \"" << e.expression << "\": " << e.message << '\n';
        }};
    // So is each band the run left out where it would have printed without
    // end; the rest of the report prints.
    std::set<std::pair<std::string, std::string>> left_out;
    core::ScopedService<report::BandLeftOutListener> band_listener{
        report::band_left_out_slot, [&](const report::BandLeftOut& b) {
            if (left_out.emplace(b.band, b.message).second) err << "report-tool run: " << b.message << '\n';
        }};
    // Asked before the run: a file the output was sent to is replaced by it.
    std::ostream& said = preview ? out : report_stream(request.output, out, err);
    RunResult result;
    try {
        result = run_layout(request);
    } catch (const EEmptyReport&) {
        // The preview's page stream is the tool's own file: not worth naming.
        if (!preview) throw;
        err << "report-tool: " << request.layout << ": The report is empty: there is no page to show\n";
        return 1;
    } catch (const data::ECommandStopped&) {
        // Ctrl-C stopped a dataset's command before the run reached a record.
        if (!os::interrupt_requested()) throw;
        result.cancelled = true;
    }
    if (result.cancelled) {
        err << "report-tool run: the run was cancelled: "
            << (preview ? std::string("nothing is shown")
                : request.target == RunTarget::Printer ? std::string("nothing was printed")
                                                       : "\"" + request.output + "\" was left as it was")
            << '\n';
        return 3;
    }
    said << "pages\t" << result.pages << '\n';
    if (shown) {
        // The viewer shows the layout's name; the tool returns when it is closed.
        const std::string viewer = os::executable_dir() + "report-preview";
        const std::string title = request.layout.substr(request.layout.rfind('/') + 1);
        int error = 0;
        const int status = os::run_program(viewer, {shown->path(), title}, &error);
        if (status < 0) {
            err << "report-tool: cannot run " << viewer << ": " << std::strerror(error) << '\n';
            return 1;
        }
        if (status != 0) return status;
    }
    return told.empty() && left_out.empty() ? 0 : kRunErrorStatus;
}

int design_command(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    int zoom = 100;
    if (args.size() == 4 && args[2] == "--zoom") {
        const auto z = os::bounded_integer(args[3], 1, 300);
        if (z) zoom = int(*z);
        else {
            err << "report-tool design: the zoom is a percentage from 1 to 300\n";
            return 2;
        }
    } else if (args.size() != 2) {
        err << kDesignUsage;
        return 2;
    }
    const std::string output = args[1];
    os::refuse_output_over_inputs(output, {args[0]});
    if (wrong_output_format(output, {"png"}, err)) return 2;
    Units units;
    Layout layout = read_layout(args[0]);
    TCustomBandReport& report = *layout.report;
    report.SetZoom(zoom);
    // A picture is 4 bytes a pixel: one larger than the pictures this
    // system reads and writes elsewhere is refused before it is made.
    constexpr long long kMaxDesignPixels = 1LL << 26;
    if (static_cast<long long>(std::max(report.Width(), 1)) * std::max(report.Height(), 1) > kMaxDesignPixels) {
        err << "report-tool design: a picture of " << report.Width() << " x " << report.Height()
            << " pixels is larger than the " << kMaxDesignPixels << " pixels allowed\n";
        return 1;
    }
    QImage image(std::max(report.Width(), 1), std::max(report.Height(), 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        graphics::qt::QtCanvas canvas(painter);
        paint_design(report, canvas);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw EWriteError("Stream write error");
    writing(output, [&] { os::write_file(output, std::string_view(png.constData(), std::size_t(png.size()))); });
    return 0;
}

}  // namespace report::tool
