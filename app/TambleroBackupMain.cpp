// tamblero-backup: the unattended backup job. Reads KESTROVAN.INI beside the
// executable, has the server write a full backup of the configured database,
// and ends by itself. Exit status: 0 when the backup was written (and packed
// and moved to the trash when asked), 1 when it failed (after its messages
// were shown), 2 when the program would have waited for a person with no
// screen to wait on, 3 when it could not start, 4 when the backup was written
// but not packed or not moved to the trash (it stays where the server wrote
// it), 5 when another run held the backup folder and nothing was done.
// It takes no arguments: --help and --version print and end (status 0),
// anything else is refused with the usage line (status 2) and runs nothing.

#include "app/FormCopia.h"
#include "app/Units.h"
#include "app/backup/BackupJob.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace {

constexpr const char* kUsage = "uso: tamblero-backup [--help | --version]\n";

constexpr const char* kHelp =
    "Faz a cópia de segurança completa do banco de dados configurado em KESTROVAN.INI,\n"
    "ao lado do executável (seção [Kestrovan]: Servidor, Banco, Caminho, CompactarArquivo),\n"
    "e, com CompactarArquivo=S, compacta a cópia num arquivo ZIP e manda o .bak para a lixeira.\n"
    "Sem argumentos, executa a cópia. Saída: 0 cópia feita, 1 cópia falhou, 2 esperaria por\n"
    "alguém sem tela, 3 não pôde iniciar, 4 cópia feita mas não compactada ou não enviada\n"
    "para a lixeira, 5 outra execução usa a pasta do backup.\n";

}  // namespace

int main(int argc, char** argv) {
    // Its messages go through std::cerr, guarded as every tool's, and the
    // settings file is an input from the start: no message, a refused
    // argument's included, is ever appended to it (`2>> KESTROVAN.INI`).
    os::protect_read_files();
    os::note_named_inputs({os::executable_dir() + app::kSettingsFileName});
    // The job runs only without arguments: an option never starts a backup.
    if (argc > 1) {
        if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
            if (std::strcmp(argv[1], "--help") == 0) {
                std::fputs(kUsage, stdout);
                std::fputs(kHelp, stdout);
            } else {
                // As every tool of the project says it.
                const std::string_view version = os::project_version();
                std::printf("tamblero-backup (Tamblero) %.*s\n", int(version.size()), version.data());
            }
            // What was asked for must have reached its file, pipe or device.
            const int err = os::flush_standard_output();
            if (err == 0) return 0;
            std::cerr << "tamblero-backup: saída padrão: "
                      << (err > 0 ? SysErrorMessage(err) : std::string("não foi possível escrever")) << std::endl;
            return 1;
        }
        std::cerr << "tamblero-backup: argumento inesperado: " << argv[1] << '\n' << kUsage << std::flush;
        return 2;
    }
    // A pass cut short by a signal leaves no temporary archive behind.
    os::remove_temp_files_on_signals();
    // A run ended by a signal (timeout, a shutdown, Ctrl-C) says so.
    os::say_on_signal(app::kSignalEnded, app::kSignalEndedBeforeBatch);
    // A job started by a scheduler with a display that is gone (a crontab
    // keeping DISPLAY=:0, a closed SSH forwarding) makes its backup all the
    // same, without its window, and says so once.
    if (const std::string gone = ui::forget_unreachable_display(); !gone.empty())
        std::cerr << "tamblero-backup: a tela " << gone << " não pode ser aberta; o backup é feito sem a janela"
                  << std::endl;
    core::UnitTable units(app::unit_table());
    try {
        units.Startup();
    } catch (const std::exception& e) {
        std::cerr << "tamblero-backup: " << e.what() << std::endl;
        return 3;
    }

    int status = 0;
    try {
        Application->Initialize();
        Application->SetTitle("Tamblero");
        Application->CreateForm(FormCopia);
        Application->Run();
        if (FormCopia != nullptr && FormCopia->FolderBusy()) status = 5;
        else if (FormCopia != nullptr && FormCopia->BackupFailed()) status = 1;
        else if (Application->AbandonedWait()) status = 2;
        else if (FormCopia != nullptr && FormCopia->PackingFailed()) status = 4;
    } catch (...) {
        Application->HandleException(Application);
        status = 1;
    }
    try {
        units.Shutdown();
    } catch (const std::exception& e) {
        std::cerr << "tamblero-backup: " << e.what() << std::endl;
    }
    return status;
}
