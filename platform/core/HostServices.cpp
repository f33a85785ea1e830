/*
 * Implements the console side of host services. A message box prints one line on stderr and
 * answers from its flags, and progress shows nothing and is never cancelled. box_buttons and
 * default_answer turn a box's flags into its buttons and its default choice, and box_lines
 * flattens the text's line breaks. print_box joins these for ConsoleHost. host() falls back to a
 * single ConsoleHost, kept for the whole process, when no host is installed.
 */
#include "platform/core/HostServices.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

namespace core {

std::vector<int> box_buttons(unsigned flags) {
    // The low four bits pick the button set; the values 6 to 15 name no set and give a lone OK
    // button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

namespace {

class SilentProgress : public ProgressMonitor {
public:
    bool Step(int, const std::string&) override { return true; }
    bool Shown() const override { return false; }
};


} // namespace

int default_answer(unsigned flags) {
    const std::vector<int> buttons = box_buttons(flags);
    // Bits 8 to 11 index the default button: MB_YESNO | MB_DEFBUTTON2 gives index 1, so IDNO,
    // while MB_OK | MB_DEFBUTTON3 gives index 2, past the single button, so IDOK.
    const std::size_t index = (flags >> 8) & 0xF;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string box_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // CR LF counts as one break: the LF after a CR is skipped, so "a\r\nb" gives "a\nb"
            // while a lone LF is copied as it is.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int unattended_answer(const MessageBoxRequest& request) {
    return request.Unattended != 0 ? request.Unattended : default_answer(request.Flags);
}

int print_box(const MessageBoxRequest& request, const std::string& title) {
    const std::string caption = request.Caption.empty() ? title : request.Caption;
    const std::string line = caption + ": " + box_lines(request.Text) + "\n";
    // Through std::cerr, which a tool guards so that no line reaches a file it reads.
    std::cerr << line;
    std::cerr.flush();
    return unattended_answer(request);
}

void HostServices::Information(const std::string& text) {
    MessageBox({text, "", MB_OK | MB_ICONINFORMATION, 0});
}

ConsoleHost::ConsoleHost(std::string title)
    : title_(title.empty() ? std::string(program_invocation_short_name) : std::move(title)) {}

std::string ConsoleHost::Title() const { return title_; }

int ConsoleHost::MessageBox(const MessageBoxRequest& request) { return print_box(request, title_); }

std::unique_ptr<ProgressMonitor> ConsoleHost::BeginProgress(const std::string&) {
    return std::make_unique<SilentProgress>();
}

HostServices& host() {
    if (HostServices* h = host_slot.get()) return *h;
    // A function-local static, built on the first call that finds no installed host, so every
    // later fallback returns the same console host.
    static ConsoleHost console;
    return console;
}


} // namespace core
