#include "app/FormCopia.h"

#include "app/backup/BackupJob.h"
#include "app/handoff/Handoff.h"
#include "archive/arcZip.h"
#include "platform/core/ClassBuilder.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/SignalCleanup.h"

#include <cstdio>
#include <map>
#include <iostream>
#include <memory>

TFormCopia* FormCopia = nullptr;

namespace {

enum class Hold { held, busy, unlocked };

// Takes the run's lock on its database's names in the backup folder without
// waiting. The lock is a file in this account's own lock folder
// (os::NameLock), which no other account can open: nothing another account
// does (a lock on the backup folder, files in a shared lock folder) keeps a
// run out. busy: another run of this account holds it (`line` says so).
// unlocked: the run goes on without the lock, and so without removing what
// earlier runs left; `line` says why when the system refused one (no lock
// folder of the account's own, a file system without locks). A folder the
// program cannot see (the server's own) is no reason to say anything.
Hold hold_run(os::NameLock& lock, const std::string& folder, const std::string& banco, std::string& line) {
    switch (lock.acquire(folder, app::run_lock_name(banco))) {
        case os::NameLock::Result::locked: return Hold::held;
        case os::NameLock::Result::busy:
            line = folder + ": outra execução de tamblero-backup está fazendo o backup de " + banco +
                   " nesta pasta; nada foi feito";
            return Hold::busy;
        case os::NameLock::Result::missing: return Hold::unlocked;
        case os::NameLock::Result::failed: break;
    }
    line = folder + ": o backup de " + banco + " não pode ser travado contra outras execuções de tamblero-backup (" +
           (lock.failed_at().empty() ? std::string() : lock.failed_at() + ": ") + SysErrorMessage(lock.error()) +
           "); o backup é feito sem trava, e o que execuções anteriores deixaram não é removido";
    return Hold::unlocked;
}

// The database's backups in the folder as they stand before the batch is
// sent (name, file, size and modification time), to tell the file the
// night's backup wrote from one that was already there: empty where the
// folder cannot be read (the server's own).
std::map<std::string, os::FileStatus> backups_before(const std::string& folder, const std::string& banco) {
    std::map<std::string, os::FileStatus> found;
    for (const os::DirEntry& entry : os::list_dir(folder))
        if (entry.status.is_regular() && app::is_asked_backup_name(banco, entry.name)) found[entry.name] = entry.status;
    return found;
}

bool there_before_unchanged(const std::map<std::string, os::FileStatus>& before, const std::string& path,
                            const std::string& name) {
    const auto was = before.find(name);
    if (was == before.end()) return false;
    const auto now = os::link_status(path);
    return now && now->id == was->second.id && now->size == was->second.size && now->mtime_ns == was->second.mtime_ns;
}

}  // namespace

TFormCopia::TFormCopia(TComponent* AOwner) : TForm(AOwner) {
    const std::string* json = FindFormResource(StaticClass()->Name);
    if (json == nullptr) throw EResNotFound("Resource TFormCopia not found");
    ReadResource(*json);
    DoCreate();
}

TFormCopia::~TFormCopia() {
    if (FormCopia == this) FormCopia = nullptr;
}

void TFormCopia::Loaded() {
    TForm::Loaded();
    img1 = As<TImage>(FindComponent("img1"));
    lbCaption = As<TLabel>(FindComponent("lbCaption"));
    lbVorq = As<TLabel>(FindComponent("lbVorq"));
    lbAcompanhamento = As<TLabel>(FindComponent("lbAcompanhamento"));
    lbAcompanhamentoERRO = As<TLabel>(FindComponent("lbAcompanhamentoERRO"));
    ADOConnection1 = As<TADOConnection>(FindComponent("ADOConnection1"));
    qBackup = As<TADOQuery>(FindComponent("qBackup"));
    Zip = FindComponent("Zip");
}

void TFormCopia::LerGravarIni(const std::string& IniPath, const std::string& Section, const std::string& Ident,
                              const std::string& Default, const std::string& Mode, std::string& Value) {
    auto ini = std::make_unique<TIniFile>(IniPath);
    const std::string mode = UpperCase(Mode);
    if (mode == "LER") {
        Value = ini->ReadString(Section, Ident, Default);
    } else if (mode == "GRAVAR") {
        ini->WriteString(Section, Ident, Default);
        Value.clear();
    }
}

void TFormCopia::FormCreate(TObject*) {
    ExeDir = os::executable_dir();
    const std::string ini = ExeDir + app::kSettingsFileName;
    // The settings file is read once, whole, from one open file, and only
    // when it is a regular file of a settings file's size: every value comes
    // from the same version of the file, and a file that cannot be read, is
    // no file at all (a FIFO, a link to a device, whose reading would never
    // end) or is too large is said, naming it, before anything is read.
    os::SmallFile file;
    try {
        file = os::load_small_file(ini, os::kMaxSettingsFile);
        app::check_settings_file(ini, file.error, file.not_regular, file.size, os::kMaxSettingsFile);
    } catch (const Exception& e) {
        settings_error_ = e.Message();
        return;
    }
    const TMemIniFile settings(file.bytes);
    Servidor = settings.ReadString("Kestrovan", "Servidor", "");
    Banco = settings.ReadString("Kestrovan", "Banco", "");
    Caminho = settings.ReadString("Kestrovan", "Caminho", "");
    CompactarArquivo = settings.ReadString("Kestrovan", "CompactarArquivo", "N");

    // The database name and the folder go into the batch as they stand; a
    // value that would end a quoted text, a bracketed name or the USE
    // statement is refused before anything reaches the server, and FormShow
    // reports it. So is a missing value, or a missing settings file: no
    // connection is tried, whose box would blame the login for it.
    try {
        app::check_required_value(ini, "Banco", Banco);
        app::check_required_value(ini, "Caminho", Caminho);
        app::check_batch_value("Banco", Banco, app::BatchPlace::Bare);
        app::check_batch_value("Caminho", Caminho, app::BatchPlace::Quoted);
        app::check_connection_value("Servidor", Servidor);
        app::check_connection_value("Banco", Banco);
    } catch (const Exception& e) {
        settings_error_ = e.Message();
        return;
    }

    try {
        ADOConnection1->SetConnected(false);
        ADOConnection1->SetConnectionString(app::connection_string(Servidor, Banco));
        ADOConnection1->Open();
    } catch (...) {
        Application->MessageBox("Conexão ao Servidor(ADO) não acessível,\rconfira o usuário ou senha !", "Erro",
                                ui::MB_OK | ui::MB_ICONERROR);
    }
}

void TFormCopia::FormShow(TObject*) {
    std::string backup_path;
    // Held for the run's work only: a failure's box and window wait for a
    // person after the exception has left this handler, and so after the
    // lock has gone, so later runs are never kept out by a window.
    os::NameLock run_lock(app::kProgramName);
    bool locked = false;
    try {
        if (!settings_error_.empty()) throw Exception(settings_error_);
        // One run at a time per database in a backup folder, from before the
        // batch to the end: a second run would have the server write the
        // same file again while the first one packs it. Runs of other
        // databases write other names and go on side by side. A folder the
        // program cannot see (the server's own) or a lock that cannot be had
        // is no reason to skip the night's backup: the run goes on, but
        // removes nothing earlier runs left, which only a holder of the
        // database's lock may do.
        const std::string folder = app::backup_folder_path(Caminho);
        std::string line;
        const Hold hold = hold_run(run_lock, folder, Banco, line);
        if (!line.empty()) report_line(line);
        if (hold == Hold::busy) {
            folder_busy_ = true;
            Application->Terminate();
            return;
        }
        locked = hold == Hold::held;
        // Room for the night's backup and its archive, which older backups
        // the job moved into the trash give back first.
        if (app::wants_packing(CompactarArquivo)) app::make_room_for_backup(folder, Banco);
        qBackup->Close();
        qBackup->SQL()->Clear();
        for (const std::string& line : app::backup_batch(Banco, Caminho)) qBackup->SQL()->Add(line);
        const auto before = app::wants_packing(CompactarArquivo) ? backups_before(folder, Banco)
                                                                 : std::map<std::string, os::FileStatus>{};
        // From the moment the batch is sent, a backup file may be written.
        {
            const os::SignalsHeld held;
            os::say_on_signal(app::kSignalEnded, app::kSignalEndedAfterBatch);
        }
        qBackup->Open();

        // Without a name (the date function gave NULL) EXEC had nothing to
        // run: no error came back, and no backup was written either.
        const std::string nome_arquivo = qBackup->FieldByName("NomeArquivo").AsString();
        if (Trim(nome_arquivo).empty())
            throw Exception("O servidor não devolveu o nome do arquivo de backup: a cópia de segurança não foi "
                            "confirmada");
        if (app::wants_packing(CompactarArquivo)) {
            // The name is taken as one file in the backup folder, never as a
            // path or a mask; the file must be there for the program too.
            if (!app::is_plain_file_name(nome_arquivo)) {
                report_packing_failure("o servidor devolveu \"" + nome_arquivo +
                                       "\" como nome do arquivo de backup, que não é um nome de arquivo simples; "
                                       "nada foi compactado e o arquivo de backup fica onde está");
            } else if (!app::is_asked_backup_name(Banco, nome_arquivo)) {
                // Only the file the batch asked the server to write is
                // packed and moved to the trash: any other file of the
                // folder named in the answer stays as it is.
                report_packing_failure("o servidor devolveu \"" + nome_arquivo +
                                       "\" como nome do arquivo de backup, e não o nome pedido (Backup_" + Banco +
                                       "_AAAAMMDD_HHmmSS.bak); nada foi compactado e o arquivo de backup fica onde "
                                       "está");
            } else if (there_before_unchanged(before, app::backup_file_path(Caminho, nome_arquivo), nome_arquivo)) {
                // A backup of an earlier night, which the answer names in
                // place of the one the batch wrote, is not this night's.
                report_packing_failure("o servidor devolveu \"" + nome_arquivo +
                                       "\" como nome do arquivo de backup, um arquivo que já estava na pasta antes "
                                       "do backup, sem mudança; nada foi compactado e o arquivo de backup fica onde "
                                       "está");
            } else {
                backup_path = app::backup_file_path(Caminho, nome_arquivo);
                if (DirectoryExists(backup_path))
                    throw Exception("\"" + backup_path +
                                    "\" é uma pasta, não o arquivo de backup; nada foi compactado");
                if (!FileExists(backup_path))
                    throw Exception("O arquivo de backup \"" + backup_path +
                                    "\" não existe depois do comando de cópia de segurança; nada foi compactado");
            }
        }
    } catch (...) {
        backup_failed_ = true;
        throw;
    }

    if (!backup_path.empty()) CompactarBackup(backup_path, locked ? app::Leftovers::remove : app::Leftovers::keep);
    qBackup->Close();
    Application->Terminate();
}

void TFormCopia::CompactarBackup(const std::string& backup_path, app::Leftovers leftovers) {
    // The backup exists whatever happens here; a failure is written as one
    // line on stderr, where cron mails it, and ends the run with the status
    // of a backup written but not packed.
    std::string failure;
    try {
        auto* zip = dynamic_cast<archive::TZip*>(Zip);
        if (zip == nullptr) throw Exception("o formulário não tem o componente Zip");
        failure = app::hand_off_backup(*zip, backup_path, leftovers);
    } catch (const std::exception& e) {
        failure = "a compactação de \"" + backup_path + "\" falhou: " + e.what() + "; o arquivo de backup fica onde está";
    } catch (...) {
        failure = "a compactação de \"" + backup_path + "\" falhou; o arquivo de backup fica onde está";
    }
    if (!failure.empty()) report_packing_failure(failure);
}

void TFormCopia::report_packing_failure(std::string line) {
    packing_failed_ = true;
    report_line(std::move(line));
}

void TFormCopia::report_line(std::string line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    std::cerr << "tamblero-backup: " << line << std::endl;
}

void TFormCopia::FormClose(TObject*, TCloseAction& Action) {
    Action = caFree;
    Application->Terminate();
}

void TFormCopia::sbtSairClick(TObject*) {
    Close();
}

TClass TFormCopia::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TFormCopia, TForm>("TFormCopia")
        .Operation("FormCreate", &TFormCopia::FormCreate)
        .Operation("FormShow", &TFormCopia::FormShow)
        .Operation("FormClose", &TFormCopia::FormClose)
        .Operation("sbtSairClick", &TFormCopia::sbtSairClick)
        .Operation("LerGravarIni", &TFormCopia::LerGravarIni)
        .Build();
    return &info;
}
TClass TFormCopia::ClassType() const { return StaticClass(); }
