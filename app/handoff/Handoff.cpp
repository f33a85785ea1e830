#include "app/handoff/Handoff.h"

#include "app/backup/BackupJob.h"
#include "archive/arcVerify.h"
#include "archive/arcZip.h"
#include "archive/arcbase.h"
#include "platform/core/SysUtils.h"
#include "platform/os/FileInFolder.h"
#include "platform/os/Files.h"
#include "platform/os/Trash.h"
#include "platform/os/Volumes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

namespace {

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

const char* const kStays = "o arquivo de backup fica onde está";

// How the archive writer's own files begin (its temporary archives, its
// probe of the folder it writes into).
constexpr std::string_view kWriterPrefix = archive::kTempFilePrefix;

// The reason, in the job's words, for what the read-back found.
std::string fault_text(const archive::VerifyResult& r, const FileDigest& expected) {
    using archive::VerifyFault;
    switch (r.Fault) {
        case VerifyFault::None: return {};
        case VerifyFault::Unreadable: return "o arquivo compactado não pode ser lido";
        case VerifyFault::NotZip: return "o arquivo compactado não é um arquivo ZIP";
        case VerifyFault::NoEndRecord: return "o arquivo compactado não tem o registro final de um arquivo ZIP";
        case VerifyFault::Spanned: return "o arquivo compactado está dividido em volumes";
        case VerifyFault::EntryCount:
            return "o arquivo compactado tem " + std::to_string(r.Entries) + " entradas em vez de uma";
        case VerifyFault::DirectoryMisplaced: return "o diretório central do arquivo compactado está fora do lugar";
        case VerifyFault::DirectoryDamaged: return "o diretório central do arquivo compactado está corrompido";
        case VerifyFault::Encrypted: return "a entrada do arquivo compactado está cifrada";
        case VerifyFault::Method:
            return "a entrada do arquivo compactado usa o método " + std::to_string(r.Method) +
                   ", que não é lido aqui";
        case VerifyFault::LocalHeaderDamaged:
            return "o cabeçalho local da entrada do arquivo compactado está corrompido";
        case VerifyFault::DataOverlapsDirectory: return "os dados da entrada invadem o diretório central";
        case VerifyFault::DataTruncated: return "os dados da entrada estão truncados";
        case VerifyFault::InflateInit: return "o descompressor não pôde ser iniciado";
        case VerifyFault::DataCorrupt: return "os dados comprimidos da entrada estão corrompidos";
        case VerifyFault::DataLength: return "os dados comprimidos da entrada não ocupam o tamanho registrado";
        case VerifyFault::RecordMismatch:
            return "o conteúdo da entrada não confere com o seu registro no diretório central";
        case VerifyFault::SizeMismatch:
            return "a entrada tem " + std::to_string(r.Found.size) + " bytes e o backup tem " +
                   std::to_string(expected.size);
        case VerifyFault::CrcMismatch:
            return "o CRC-32 da entrada (" + hex32(r.Found.crc) + ") difere do CRC-32 do backup (" +
                   hex32(expected.crc) + ")";
    }
    return "o arquivo compactado não pode ser lido";
}

// Why a file opened for packing is not a regular file in the backup folder.
std::string not_packable(const os::FileInFolder& file) {
    if (file.error() == ELOOP) return "é um link simbólico";
    if (!file.opened()) return "não pode ser aberto";
    if (!file.status().is_regular()) return "não é um arquivo comum";
    return "não está na pasta do backup";
}

// Why the archive's name cannot be written, said of what stands there. Only
// a name that leads to nothing is opened (for the system's reason): a FIFO
// there would hold the open.
std::string not_writeable(const std::string& archive_file) {
    const auto link = os::link_status(archive_file);
    const bool is_link = link && link->is_link();
    const auto st = os::file_status(archive_file);
    if (!st) {
        const int error = os::read_open_error(archive_file);
        return quoted(archive_file) +
               (is_link ? " é um link simbólico para um arquivo que não pode ser aberto" : " não pode ser aberto") +
               (error != 0 ? ": " + SysErrorMessage(error) : std::string());
    }
    if (!st->is_regular())
        return quoted(archive_file) + (is_link ? " é um link simbólico para algo que" : "") + " não é um arquivo comum";
    return "o arquivo compactado " + quoted(archive_file) + " é somente leitura";
}

// The temporary archive goes into a folder of this run's own inside the
// component's temporary folder, held (os::FolderLock) from the moment it has
// its name until the run ends. A run killed where no clean-up runs (SIGKILL,
// a power cut) leaves its folder and temporary archive; a later run finds
// the folder held by no one and removes its temporary archives and the
// folder. The folder is made under a hidden name and renamed once held, so
// no run ever takes a folder whose owner is still starting; a run killed
// before the rename leaves the hidden folder empty, and a later run removes
// it when no one holds it and it is still empty.
class RunTempFolder {
public:
    static constexpr std::string_view kPrefix = "tamblero-backup-";

    // `leftovers`: whether the folders of killed runs are removed first.
    RunTempFolder(const std::string& base, Leftovers leftovers) {
        if (leftovers == Leftovers::remove) remove_stale(base);
        const std::string hidden = os::create_temp_dir(base, "." + std::string(kPrefix));
        if (hidden.empty()) return;
        const std::string name = IncludeTrailingPathDelimiter(base) + ExtractFileName(hidden).substr(1);
        if (lock_.acquire(hidden) != os::FolderLock::Result::locked ||
            os::rename_no_replace(hidden, name) != os::Renamed::yes) {
            lock_.release();
            os::remove_dir(hidden);
            return;
        }
        path_ = name;
    }
    ~RunTempFolder() {
        if (!path_.empty()) os::remove_dir(path_);  // the pass removed its temporary archive
    }
    RunTempFolder(const RunTempFolder&) = delete;
    RunTempFolder& operator=(const RunTempFolder&) = delete;
    // "" when no folder could be made (the component's folder is used).
    const std::string& path() const { return path_; }

private:
    // A run folder's name, hidden or not: the prefix and mkdtemp's six letters
    // or digits.
    static bool run_folder_name(std::string_view name, bool& hidden) {
        hidden = name.starts_with('.');
        if (hidden) name.remove_prefix(1);
        if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 6) return false;
        const auto letter_or_digit = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        return std::all_of(name.begin() + kPrefix.size(), name.end(), letter_or_digit);
    }

    // Folders of killed runs, real folders of this user that no run holds
    // (never reached through a link): a named one loses its temporary
    // archives, a hidden one never held anything; each goes when empty.
    static void remove_stale(const std::string& base) {
        for (const os::DirEntry& entry : os::list_dir(base)) {
            bool hidden = false;
            if (!entry.status.is_directory() || !run_folder_name(entry.name, hidden)) continue;
            os::remove_abandoned_folder(base, entry.name, [hidden](std::string_view file) {
                return !hidden && file.starts_with(kWriterPrefix) && file.ends_with(".tmp");
            });
        }
    }

    os::FolderLock lock_;
    std::string path_;
};

// A night's backup name ends in its date and time ("_AAAAMMDD_HHmmSS.bak");
// what goes before (the database's "Backup_NAME_") is the same every night.
// Empty when the name has another shape.
constexpr std::string_view kNightShape = "_########_######";

std::string nights_prefix(const std::string& backup_name) {
    const std::string_view name = backup_name;
    const std::size_t tail = kNightShape.size() + 4;
    if (name.size() <= tail || name.substr(name.size() - 4) != ".bak") return {};
    const std::string_view night = name.substr(name.size() - tail, kNightShape.size());
    for (std::size_t i = 0; i < night.size(); ++i)
        if (kNightShape[i] == '#' ? !(night[i] >= '0' && night[i] <= '9') : night[i] != kNightShape[i]) return {};
    return backup_name.substr(0, name.size() - tail);
}

// Whether `name` is `before`, then a night's backup name of the database
// (prefix in any ASCII case, as the archive writer's scan matches names),
// then `after`, then `hex` hexadecimal digits and `end`.
bool nights_file(std::string_view name, std::string_view before, const std::string& prefix, std::string_view after,
                 std::size_t hex, std::string_view end) {
    if (!name.starts_with(before)) return false;
    name.remove_prefix(before.size());
    if (name.size() < prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) return false;
    name.remove_prefix(prefix.size());
    if (name.size() != kNightShape.size() + after.size() + hex + end.size()) return false;
    for (std::size_t i = 0; i < kNightShape.size(); ++i)
        if (kNightShape[i] == '#' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != kNightShape[i]) return false;
    name.remove_prefix(kNightShape.size());
    if (!name.starts_with(after)) return false;
    name.remove_prefix(after.size());
    for (std::size_t i = 0; i < hex; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return name.substr(hex) == end;
}

// The backups of the database whose night's names begin with `prefix`
// ("Backup_NAME") that this job moved into the trash: their records name a
// file of the backup folder `folder` of such a name. Older ones go, the
// newest never, while they take more than `bound` allows.
void trim_trashed_backups(const std::string& folder, const std::string& prefix, const os::TrashBound& bound) {
    os::trim_trashed_files(folder, [&](std::string_view name) { return nights_file(name, "", prefix, ".bak", 0, ""); },
                           bound);
}

// The share of its disk the job's trashed backups of a database may take.
constexpr std::uint64_t kTrashShare = 10;

}  // namespace

void make_room_for_backup(const std::string& folder, const std::string& banco) {
    const std::string prefix = "Backup_" + banco;
    const std::vector<os::TrashedFile> trashed =
        os::trashed_files_of(folder, [&](std::string_view name) { return nights_file(name, "", prefix, ".bak", 0, ""); });
    if (trashed.size() < 2) return;
    // A backup as large as the last one, and its archive, which is at most
    // about as large.
    trim_trashed_backups(folder, prefix, {.free_at_least = 2 * trashed.back().bytes});
}

FileDigest digest_file(const std::string& path) {
    const auto digest = archive::DigestFile(path);
    if (!digest) throw Exception("não foi possível ler " + quoted(path));
    return *digest;
}

std::string check_single_entry_archive(const std::string& zip_path, const FileDigest& expected) {
    return fault_text(archive::VerifySingleEntryArchive(zip_path, expected), expected);
}

std::string hand_off_backup(archive::TZip& zip, const std::string& backup_path, Leftovers leftovers) {
    const std::string target = archive_path_for(backup_path);

    // What an earlier run left in the backup folder when it was killed
    // outright: the file beside the archive into which its archive was
    // copied (this database's names, whose lock the caller holds), the
    // archive writer's probe of the folder, and the trash's record of a
    // backup whose move into it never happened. Only this user's files,
    // and never one a live process holds: each is held by its writer until
    // it is renamed or removed.
    if (leftovers == Leftovers::remove) {
        const std::string in_folder = ExtractFilePath(backup_path);
        os::remove_abandoned_probes(in_folder, kWriterPrefix);
        if (const std::string night = nights_prefix(ExtractFileName(backup_path)); !night.empty()) {
            os::remove_abandoned_files(in_folder, [&](std::string_view name) {
                return nights_file(name, ".", night, ".zip.", 10, ".tmp");
            });
            os::remove_orphan_trash_records(ExcludeTrailingPathDelimiter(in_folder), [&](std::string_view name) {
                return nights_file(name, "", night, ".bak", 0, "");
            });
        }
    }

    // Only a regular file in the backup folder itself is packed: opened
    // without following a link, checked on the opened file, and read by the
    // pass from that descriptor, so what was checked is what is packed. A
    // missing file goes on to the component, which reports it in its words.
    os::FileInFolder source = os::FileInFolder::open(backup_path);
    if (!source.regular_in_folder() && source.error() != ENOENT)
        return "não foi possível compactar " + quoted(backup_path) + ": " + not_packable(source) + "; " + kStays;
    // The backup as it is packed: it goes to the trash only while it is still so.
    const std::optional<os::FileAsRead> as_read = os::handle_as_read(source.handle());

    // The archive is written only as a file in the backup folder itself: a
    // link at its name (to a file elsewhere, to another archive, to nothing)
    // is never followed, read or written through. Said here before anything
    // is read; the pass's commit refuses one that appears later
    // (ArchiveInItsFolder).
    if (const auto at_name = os::link_status(target); at_name && at_name->is_link())
        return "não foi possível compactar " + quoted(backup_path) + " em " + quoted(target) + ": " + quoted(target) +
               " é um link simbólico; " + kStays;

    // A ZIP archive without its 64-bit extension holds no entry whose size
    // is the extension's marker or more: said before anything is read or
    // written, by the writer's own limit.
    constexpr std::int64_t kZipLimit = archive::TZip::kZip64Marker - 1;
    if (source.regular_in_folder() && source.status().size > kZipLimit)
        return "não foi possível compactar " + quoted(backup_path) + ": o arquivo de backup tem " +
               std::to_string(source.status().size) + " bytes, mais que os " + std::to_string(kZipLimit) +
               " bytes que um arquivo ZIP guarda; " + kStays;

    // Room on the backup's disk for its archive: older backups this job
    // moved into the trash give it back, the newest never.
    const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(backup_path));
    const std::string prefix = nights_prefix(ExtractFileName(backup_path));
    if (source.regular_in_folder() && !prefix.empty())
        trim_trashed_backups(folder, prefix, {.free_at_least = std::uint64_t(source.status().size)});

    // The component's own error reports, kept for the line the caller prints;
    // a handler the component already had still gets every report.
    std::vector<std::string> reports;
    archive::TOnError previous = zip.OnError;
    zip.OnError = [&](archive::TZipCommon& Sender, const std::string& FileName, const std::string& ExtendedMsg,
                      const std::string& VolumeID, int ECode) {
        std::string text = archive::ErrorText(ECode);
        if (text.empty()) text = "erro " + std::to_string(ECode);
        if (!ExtendedMsg.empty() && ExtendedMsg != text) text += " (" + ExtendedMsg + ")";
        // A full temporary folder is named: the archive's own disk may have room.
        if (ECode == archive::E_DISKFULL && !FileName.empty() && FileName != zip.ArchiveFile())
            text += " (pasta temporária " + FileName + ")";
        // The pass adds to an archive already there and never replaces an
        // entry in it: say so rather than name the event nobody assigned.
        if (ECode == archive::E_REQUIREDEVENT && (ExtendedMsg == "OnReplaceFile" || ExtendedMsg == "OnRenameDupeFile"))
            text = "o arquivo compactado já existe e já tem uma entrada com esse nome, que não é substituída";
        // What stands at the archive's name cannot be written: say what it is.
        if (ECode == archive::E_REQUIREDEVENT && ExtendedMsg == "OnNonWriteableArchive")
            text = not_writeable(zip.ArchiveFile());
        // A read that failed: the backup file's own read error, with the
        // system's reason, where it is the backup file that cannot be read.
        if (ExtendedMsg == "Stream read error" && source.opened())
            if (const int error = os::handle_read_error(source.handle()); error != 0)
                text = "erro ao ler " + quoted(backup_path) + ": " + SysErrorMessage(error);
        // The writer names a source it could not read whole, with the reason.
        if (ECode == archive::E_WRITE && FileName == backup_path && !ExtendedMsg.empty())
            text = "erro ao ler " + quoted(backup_path) + ": " + ExtendedMsg;
        if (std::find(reports.begin(), reports.end(), text) == reports.end()) reports.push_back(text);
        if (previous) previous(Sender, FileName, ExtendedMsg, VolumeID, ECode);
    };
    struct Restore {
        archive::TZip& zip;
        archive::TOnError& previous;
        ~Restore() { zip.OnError = std::move(previous); }
    } restore{zip, previous};

    // The pass takes the one file in its folder, not same-named files in
    // sub-folders; an archive that this pass created and then rejects is
    // removed (one that was there before is left as the pass made it).
    // Any other file the scan takes along is opened the same way, and refused
    // (a file that cannot be opened) unless it is a regular file in its folder.
    std::vector<std::unique_ptr<os::FileInFolder>> others;
    auto previous_source = std::move(zip.SourceHandle);
    zip.SourceHandle = [&](const std::string& path) -> int {
        if (path == backup_path) return source.handle();
        auto other = std::make_unique<os::FileInFolder>(os::FileInFolder::open(path));
        if (!other->regular_in_folder()) return -1;
        others.push_back(std::move(other));
        return others.back()->handle();
    };
    struct RestoreSource {
        archive::TZip& zip;
        std::function<int(const std::string&)>& previous;
        ~RestoreSource() { zip.SourceHandle = std::move(previous); }
    } restore_source{zip, previous_source};
    const bool recurse = zip.RecurseDirs;
    zip.RecurseDirs = false;
    const bool in_its_folder = zip.ArchiveInItsFolder;
    zip.ArchiveInItsFolder = true;
    // No one inserts disks for an unattended job: a backup folder on a
    // removable drive (a USB disk) gets its archive as one file.
    const bool span = zip.SpanRemovableDrives;
    zip.SpanRemovableDrives = false;
    zip.FileSpec.Add(backup_path);
    zip.SetArchiveFile(target);
    const std::string archive_file = zip.ArchiveFile();
    const bool archive_was_there = os::link_status(archive_file).has_value();

    // The file this pass put at the archive's name, noted the moment it is
    // there: only that one is ever removed again. A file another program put
    // there meanwhile (another run's verified archive) is never touched.
    std::optional<os::FileIdentity> ours;
    archive::TOnTmpFileMoveEnd previous_move_end = zip.OnTmpFileMoveEnd;
    zip.OnTmpFileMoveEnd = [&](archive::TStream32& Sender) {
        if (const auto st = os::link_status(archive_file); st && st->is_regular()) ours = st->id;
        if (previous_move_end) previous_move_end(Sender);
    };
    RunTempFolder run_temp(zip.GetTempDir(), leftovers);
    // The archive holds the backup's bytes: it is made no more readable
    // than the backup (a backup the server wrote 0600 is not packed into an
    // archive every account may read).
    const std::uint32_t backup_mode = source.regular_in_folder() ? source.status().mode & 0777 : 0777;
    const std::string previous_temp = zip.TempDirValue();
    if (!run_temp.path().empty()) zip.SetTempDir(run_temp.path());
    const int written = [&] {
        struct Restore {
            archive::TZip& zip;
            archive::TOnTmpFileMoveEnd& previous;
            const std::string& temp;
            ~Restore() {
                zip.OnTmpFileMoveEnd = std::move(previous);
                zip.SetTempDir(temp);
            }
        } restore_after_pass{zip, previous_move_end, previous_temp};
        const os::NewFilesAtMost no_wider(backup_mode);
        return zip.Compress();
    }();
    // An archive that was there before keeps its permissions through the
    // pass: none that the backup lacks stays on it.
    if (ours)
        if (const auto st = os::link_status(archive_file);
            st && st->is_regular() && st->id == *ours && (st->mode & 0777 & ~backup_mode) != 0)
            os::set_file_mode(archive_file, st->mode & (backup_mode | ~std::uint32_t(0777)));
    // Nor is it readable by a group that may not read the backup: it takes
    // the backup's group (an archive made elsewhere and renamed into a
    // setgid folder does not get the folder's), or, where the job may not
    // give it that group, no group permission at all.
    if (ours && source.regular_in_folder())
        if (const auto st = os::link_status(archive_file);
            st && st->is_regular() && st->id == *ours && st->group != source.status().group &&
            (st->mode & 070) != 0 && !os::set_file_group(archive_file, source.status().group))
            os::set_file_mode(archive_file, st->mode & ~std::uint32_t(070));
    zip.RecurseDirs = recurse;
    zip.ArchiveInItsFolder = in_its_folder;
    zip.SpanRemovableDrives = span;
    const auto removed = [&]() -> std::string {
        if (archive_was_there || !ours) return {};
        const auto now = os::link_status(archive_file);
        if (!now || !now->is_regular() || !(now->id == *ours)) return {};
        return os::remove_file(archive_file) ? "; o arquivo compactado foi removido"
                                             : "; o arquivo compactado não pôde ser removido";
    };

    if (written < 1) {
        std::string line = "não foi possível compactar " + quoted(backup_path) + " em " + quoted(archive_file);
        if (DirectoryExists(archive_file)) reports.insert(reports.begin(), "já existe uma pasta com esse nome");
        if (const auto at_name = os::link_status(archive_file); at_name && at_name->is_link())
            reports.insert(reports.begin(), quoted(archive_file) + " é um link simbólico");
        for (std::size_t i = 0; i < reports.size(); ++i) line += (i == 0 ? ": " : "; ") + reports[i];
        return line + removed() + "; " + kStays;
    }

    std::string why;
    try {
        const auto digest = archive::DigestHandle(source.handle());
        if (!digest) {
            const int error = os::handle_read_error(source.handle());
            throw Exception(error != 0 ? "erro ao ler " + quoted(backup_path) + ": " + SysErrorMessage(error)
                                       : "não foi possível ler " + quoted(backup_path));
        }
        why = check_single_entry_archive(archive_file, *digest);
    } catch (const Exception& e) {
        why = e.Message();
    }
    if (!why.empty())
        return "o arquivo compactado " + quoted(archive_file) + " não confere com " + quoted(backup_path) + ": " +
               why + removed() + "; " + kStays;

    // From here on the archive holds the night's bytes, checked: it stays
    // whatever becomes of the file at the backup's name, which goes to the
    // trash only while it is still the file packed, unchanged.
    const std::string kept = "; o arquivo compactado " + quoted(archive_file) + " foi conferido e fica";
    const auto now = os::link_status(backup_path);
    if (!now || !now->is_regular() || !(now->id == source.status().id))
        return "o arquivo " + quoted(backup_path) + " foi trocado durante a compactação e não vai para a lixeira" +
               kept + "; " + kStays;
    // The job's trashed backups of the database stay within their share of
    // the disk, the newest always, as the trash takes this one.
    if (!prefix.empty())
        if (const auto space = os::space_of(folder); space && space->total > 0)
            trim_trashed_backups(folder, prefix,
                                 {.most = std::uint64_t(space->total) / kTrashShare,
                                  .incoming = std::uint64_t(source.status().size)});
    // The trash of the backup's own mount (DeleteOrRecycle with doAllowUndo
    // is this call), which says where and why it could not take the file.
    os::TrashFailure why_not;
    if (!as_read || !os::move_to_trash(backup_path, *as_read, &why_not)) {
        if (!as_read || why_not.found == os::AsRead::changed)
            return "o arquivo " + quoted(backup_path) + " foi alterado durante a compactação e não vai para a lixeira" +
                   kept + "; " + kStays;
        if (why_not.found != os::AsRead::same)
            return "o arquivo " + quoted(backup_path) + " foi trocado durante a compactação e não vai para a lixeira" +
                   kept + "; " + kStays;
        if (!why_not.home.empty())
            return "não foi possível mover " + quoted(backup_path) + " para a lixeira: a pasta pessoal da conta, " +
                   quoted(why_not.home) + ", não pode receber a lixeira (" + quoted(why_not.path) + ": " +
                   SysErrorMessage(why_not.error) + "); " + kStays;
        return "não foi possível mover " + quoted(backup_path) + " para a lixeira: " + quoted(why_not.path) + ": " +
               SysErrorMessage(why_not.error) + "; " + kStays;
    }
    return {};
}

}  // namespace app
