#pragma once
// The texts the backup job sends and the paths it works with, built from
// the four settings of KESTROVAN.INI. Pure functions, no I/O.

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The program's name, as its messages and its lock folder give it.
inline constexpr const char* kProgramName = "tamblero-backup";
// The settings file, beside the program.
inline constexpr const char* kSettingsFileName = "KESTROVAN.INI";

// The line the job leaves when a signal ends it: kSignalEnded, the signal's
// name, then what became of the night: nothing was asked of the server
// before the batch is sent; a backup file written from then on stays.
inline constexpr const char* kSignalEnded = "tamblero-backup: encerrado pelo sinal ";
inline constexpr const char* kSignalEndedBeforeBatch = " antes do fim; nenhum backup foi pedido ao servidor";
inline constexpr const char* kSignalEndedAfterBatch = " antes do fim; um arquivo de backup já escrito fica onde está";

// The fixed password of the backup login BKP.
inline constexpr const char* kBackupPassword = "Hq4Zp7Wm3c519";

// The connection string for a server and database (both trimmed here).
std::string connection_string(const std::string& servidor, const std::string& banco);

// The batch's first line: "USE " and the database name as read when the
// server takes the name bare, else "USE [NAME]" with the name trimmed.
std::string use_statement(const std::string& banco);

// The eleven lines of the backup batch, in order, for the database and the
// folder exactly as read (blanks kept).
std::vector<std::string> backup_batch(const std::string& banco, const std::string& caminho);

// Where a setting stands in the batch: the database name also stands bare
// after USE, where ";" would end the statement; the folder stands only inside
// quoted text, where ";" is an ordinary character of a folder name.
enum class BatchPlace { Bare, Quoted };

// Raises Exception with a clear message when a value that goes into the
// batch by concatenation holds "'", "]", a line break or another control
// character, a character beyond the Basic Multilingual Plane, or ";" where it
// stands bare. `key` names the setting in the message.
void check_batch_value(const std::string& key, const std::string& value, BatchPlace place);

// Raises Exception with a clear message, naming `key`, when a value that goes
// into the connection string holds a character that the connection string
// gives a meaning to: ";", "=", "{" or "}".
void check_connection_value(const std::string& key, const std::string& value);

// Raises Exception naming the settings file and the system's reason when it
// is there but cannot be read (`read_error`, as os::load_small_file gives
// it: EACCES, EISDIR for a folder, EIO...). A missing file (ENOENT) is left
// to check_required_value, which names the key it lacks. `not_a_file`: what
// stands at the name is neither a regular file nor a folder (a FIFO, a
// device, a link to one), which is refused without being read. EFBIG: the
// file has `size` bytes, more than the `max_size` a settings file may hold.
void check_settings_file(const std::string& ini, int read_error, bool not_a_file = false, std::uint64_t size = 0,
                         std::uint64_t max_size = 0);

// Raises Exception with a clear message when a setting the batch cannot do
// without is missing, empty or only blanks. `key` names the setting, `ini`
// is the full path of the settings file looked for: the message says whether
// that file is missing or the key in it is empty.
void check_required_value(const std::string& ini, const std::string& key, const std::string& value);

// True when the name the server gave its backup file is a plain file name
// in the backup folder: not empty, not "." or "..", and without "/", "\",
// the masks "*" and "?", or a NUL.
bool is_plain_file_name(const std::string& name);

// True when `name` is the one the batch has the server give its backup for
// the database `banco` (as read, blanks kept): "Backup_", the name, "_",
// eight digits of the date, "_", six digits of the time and ".bak". Any
// other answer names a file the job did not ask for.
bool is_asked_backup_name(const std::string& banco, const std::string& name);

// The program's own path to the backup folder: the folder with "\" read as
// a separator.
std::string backup_folder_path(const std::string& caminho);

// The program's own path to the backup file: the folder with "\" read as a
// separator, then "/", then the file name.
std::string backup_file_path(const std::string& caminho, const std::string& nome_arquivo);

// The archive that a backup file is packed into, beside it: the file name
// with its last ".bak" (case-sensitive) made ".zip"; the folder is never
// touched, and a name without ".bak" gets ".zip" appended so the archive can
// never take the backup's own name.
std::string archive_path_for(const std::string& backup_path);

// The name under which a database's names in its backup folder are locked
// while a run writes them (os::NameLock, in this account's lock folder for
// kProgramName, which adds the folder's device and inode):
// "tamblero-backup-NAME", NAME the database's name as it stands in
// the backup file's name, ASCII letters in lower case (the archive writer's
// scan tells no case apart), "/", "\\", "%" and control characters as %XX; a
// name longer than 180 bytes is replaced by "#" and 16 hexadecimal digits of
// its digest.
std::string run_lock_name(const std::string& banco);

// True when the CompactarArquivo value asks for packing: trimmed, exactly "S".
bool wants_packing(const std::string& compactar_arquivo);

} // namespace app
