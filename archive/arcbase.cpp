#include "archive/arcbase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/core/ClassBuilder.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/RemoveAsRead.h"
#include "platform/os/Trash.h"
#include "archive/arcCrc.h"
#include "archive/arcGbls.h"

namespace archive {

namespace {

// Compares only the first Prefix.size() characters, ASCII case-insensitively, and is false when
// Text is shorter: "/Home/u/a" starts with "/home/u/", "/ho" does not start with "/home".
bool starts_with_nocase(const std::string& Text, const std::string& Prefix) {
    return Text.size() >= Prefix.size() && SameTextAscii(Text.substr(0, Prefix.size()), Prefix);
}

}  // namespace

// Copies the list's strings in their order, so callers can use range-for over a TStrings.
std::vector<std::string> Lines(const TStrings& List) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(List.Count()));
    for (int i = 0; i < List.Count(); ++i) out.push_back(List.Get(i));
    return out;
}

// Replaces the whole contents of List: nothing it held before is kept.
void SetLines(TStrings& List, const std::vector<std::string>& Lines) {
    List.Clear();
    for (const auto& line : Lines) List.Add(line);
}

// ---- TCompHeaderObj -------------------------------------------------------

void TCompHeaderObj::Reserve(int Count) {
    // A negative count is treated as zero; all six containers grow together because entries are
    // appended to each of them in step.
    const auto n = static_cast<std::size_t>(std::max(Count, 0));
    infos_.reserve(n);
    names_.reserve(n);
    root_lengths_.reserve(n);
    headers_.reserve(n);
    same_name_.reserve(n);
    index_.reserve(n);
}

// Appends one entry at the next index across all parallel arrays and links it into the name index;
// HeaderBytes may be null or shorter than kHeaderSize, leaving the rest of the header zero, and
// bytes beyond kHeaderSize are ignored. Returns false when an append throws.
bool TCompHeaderObj::AddEntry(TCompFileInfo Info, const std::string& Name, std::size_t HeaderSize, int RootLength,
                              const uint8_t* HeaderBytes) {
    try {
        Header h{};
        // The header is zero-initialised first, so a null pointer or a HeaderSize of 0 gives an
        // all-zero header.
        if (HeaderBytes && HeaderSize > 0) std::copy_n(HeaderBytes, std::min(HeaderSize, kHeaderSize), h.begin());
        infos_.push_back(std::move(Info));
        names_.push_back(Name);
        root_lengths_.push_back(RootLength);
        headers_.push_back(h);
        // -1 ends a chain of same-named entries; Link fills in the real successor.
        same_name_.push_back(-1);
        // The key is the lower-cased name, so entries differing only in ASCII case share one
        // chain.
        Link(static_cast<int>(names_.size() - 1), LowerAscii(Name));
        return true;
    } catch (...) {
        // The shortest array has the count from before the failed append: cutting every array back
        // to it keeps index i meaning the same entry in each.
        const std::size_t n = std::min({infos_.size(), names_.size(), root_lengths_.size(), headers_.size()});
        infos_.resize(n);
        names_.resize(n);
        root_lengths_.resize(n);
        headers_.resize(n);
        same_name_.resize(n);
        return false;
    }
}

// Keeps, for each key, a chain in ascending index order: index_ holds the lowest index and
// same_name_ the next one. Example: with 2 and 7 already chained for "a.txt", linking 5 walks from
// 2, stops because 7 is not below 5, and sets same_name_[5]=7 and same_name_[2]=5, giving 2→5→7.
void TCompHeaderObj::Link(int Index, const std::string& Key) {
    auto [it, inserted] = index_.try_emplace(Key, Index);
    if (inserted) return;
    // A new index below the current head becomes the head and points to the old one.
    if (Index < it->second) {
        same_name_[static_cast<std::size_t>(Index)] = it->second;
        it->second = Index;
        return;
    }
    int at = it->second;
    while (same_name_[static_cast<std::size_t>(at)] >= 0 && same_name_[static_cast<std::size_t>(at)] < Index)
        at = same_name_[static_cast<std::size_t>(at)];
    same_name_[static_cast<std::size_t>(Index)] = same_name_[static_cast<std::size_t>(at)];
    same_name_[static_cast<std::size_t>(at)] = Index;
}

// Takes Index out of its key's chain and clears its link; a key missing from the index changes
// nothing.
void TCompHeaderObj::Unlink(int Index, const std::string& Key) {
    const auto it = index_.find(Key);
    if (it == index_.end()) return;
    const int next = same_name_[static_cast<std::size_t>(Index)];
    same_name_[static_cast<std::size_t>(Index)] = -1;
    // Removing the head moves the head to its successor, or drops the key when it was the only
    // entry.
    if (it->second == Index) {
        if (next < 0) index_.erase(it);
        else it->second = next;
        return;
    }
    // Otherwise the predecessor is found by walking the chain from the head and is linked past
    // Index.
    for (int at = it->second; at >= 0; at = same_name_[static_cast<std::size_t>(at)]) {
        if (same_name_[static_cast<std::size_t>(at)] == Index) {
            same_name_[static_cast<std::size_t>(at)] = next;
            return;
        }
    }
}

// Walks the chain of the lower-cased name and returns the lowest index that is not esDeleted and,
// with MatchCase, equals Name exactly; -1 when none. Example: with "Read.me" at 3 and "README" at
// 8, asking for "README" with MatchCase gives 8, without it gives 3.
int TCompHeaderObj::IndexOfName(const std::string& Name, bool MatchCase) const {
    const auto it = index_.find(LowerAscii(Name));
    if (it == index_.end()) return -1;
    for (int i = it->second; i >= 0; i = same_name_[static_cast<std::size_t>(i)]) {
        const auto at = static_cast<std::size_t>(i);
        if (infos_[at].Status != esDeleted && (!MatchCase || names_[at] == Name)) return i;
    }
    return -1;
}

// at() throws for an index out of range before anything changes; the new spelling is always
// stored, but the entry is moved to another chain only when its lower-cased key changes.
void TCompHeaderObj::SetName(int Index, const std::string& Name) {
    std::string& current = names_.at(static_cast<std::size_t>(Index));
    const std::string old_key = LowerAscii(current), new_key = LowerAscii(Name);
    current = Name;
    if (old_key == new_key) return;
    Unlink(Index, old_key);
    Link(Index, new_key);
}

// Drops every entry together with the archive comment and the modified flag.
void TCompHeaderObj::Clear() {
    infos_.clear();
    names_.clear();
    root_lengths_.clear();
    headers_.clear();
    index_.clear();
    same_name_.clear();
    ArchiveComment.clear();
    Modified = false;
}

// ---- TarcTimer ------------------------------------------------------------

void TarcTimer::Start() {
    // Starts a fresh measurement from now, dropping any earlier elapsed time and any pause.
    elapsed_ = 0;
    start_ = Clock::now();
    running_ = true;
    pausing_ = false;
}

// Does nothing when not running, so the last Elapsed value stays; a timer stopped while paused
// counts time only up to the pause.
void TarcTimer::Stop() {
    if (!running_) return;
    const auto now = pausing_ ? paused_ : Clock::now();
    // Elapsed is kept in seconds as a float.
    elapsed_ = std::chrono::duration<float>(now - start_).count();
    running_ = false;
    pausing_ = false;
}

// A second Pause while paused keeps the first pause point.
void TarcTimer::Pause() {
    if (running_ && !pausing_) {
        paused_ = Clock::now();
        pausing_ = true;
    }
}

// Moves the start forward by the paused span so Elapsed leaves it out: start at 0 s, pause at 3 s,
// resume at 5 s gives a start of 2 s, and stopping at 6 s gives 4 s elapsed.
void TarcTimer::Resume() {
    if (running_ && pausing_) {
        start_ += Clock::now() - paused_;
        pausing_ = false;
    }
}

// ---- TZipCommon -----------------------------------------------------------

TRegisterArchiver::TRegisterArchiver(TComponent* AOwner) : TComponent(AOwner) {}

// The class record is built once, on the first call, as a function-local static, and is marked
// abstract.
TClass TRegisterArchiver::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TRegisterArchiver, TComponent>("TRegisterArchiver").Abstract().Build();
    return &info;
}

TZipCommon::TZipCommon(TComponent* AOwner) : TRegisterArchiver(AOwner) {}
TZipCommon::~TZipCommon() = default;

TClass TZipCommon::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TZipCommon, TRegisterArchiver>("TZipCommon").Abstract().Build();
    return &info;
}

// Only separators are normalised here; TCompBase's version also checks existence and adds a
// default extension.
void TZipCommon::SetArchiveFile(const std::string& Value) { archive_file_ = NormalizeSeparators(Value); }

// Returns the set folder with a trailing slash while it exists; otherwise the system temporary
// folder replaces it for later calls.
std::string TZipCommon::GetTempDir() {
    if (!temp_dir_.empty() && DirExists(temp_dir_)) return AppendSlash(temp_dir_);
    temp_dir_ = SystemTempDir();
    return temp_dir_;
}

// While the component is loading, the value is stored as given apart from its separators, with no
// check of the folder.
void TZipCommon::SetTempDir(const std::string& Value) {
    if (Loading()) {
        temp_dir_ = NormalizeSeparators(Value);
        return;
    }
    // An empty value means the system temporary folder.
    std::string dir = Value.empty() ? SystemTempDir() : AppendSlash(NormalizeSeparators(Value));
    // Without a person to ask, a missing folder is created (the box's default answer).
    if (!DirExists(dir) && !ForceDirs(dir)) dir.clear();
    // A folder that could not be created, or still does not exist, falls back to the system
    // temporary folder, so temp_dir_ is never left naming a missing folder.
    temp_dir_ = dir.empty() || !DirExists(dir) ? SystemTempDir() : dir;
}

// The timer is paused while the error handler runs, so time spent in it is not counted; once
// cancelled, every report carries E_USERCANCEL whatever code was passed.
void TZipCommon::ReportError(const std::string& FileName, const std::string& ExtendedMsg,
                             const std::string& VolumeID, int ECode) {
    timer_.Pause();
    if (cancel_) ECode = E_USERCANCEL;
    // The timer is resumed even when the handler throws, and the exception is passed on.
    try {
        if (OnError) OnError(*this, FileName, ExtendedMsg, VolumeID, ECode);
    } catch (...) {
        timer_.Resume();
        throw;
    }
    timer_.Resume();
}

// After the report, throws EReported unless the pass is cancelled: on cancel it returns and the
// caller goes on, relying on later cancel checks.
void TZipCommon::RaiseError(const std::string& FileName, const std::string& ExtendedMsg,
                            const std::string& VolumeID, int ECode) {
    ReportError(FileName, ExtendedMsg, VolumeID, ECode);
    if (!cancel_) throw EReported(ErrorText(ECode));
}

void TZipCommon::SetCancel(bool Value) {
    // Kept as an int because the scan and the stream contexts watch it through a pointer.
    cancel_ = Value ? 1 : 0;
    // Setting it reports E_USERCANCEL at once, naming the archive and the current entry.
    if (Value) ReportError(archive_file_, entry_name_, "0", E_USERCANCEL);
}

// Turns a full path into the name stored in the archive according to StoredDirNames; RootDir is
// the scan root, with a trailing slash.
std::string TZipCommon::StoredFileName(const std::string& FileName, const std::string& RootDir) const {
    // The paths of a pass: "/" separates, a backslash is a character of a
    // name (callers normalise what they were given the Windows way).
    const std::string& name = FileName;
    const std::string& root = RootDir;
    switch (StoredDirNames) {
        case sdNone:
            return NameOf(name);
        case sdAbsolute:
            return name;
        case sdAbsoluteNoDrv:
        case sdAbsoluteNoRoot: {
            std::string s = name;
            // A starts-with test: the path begins with "//".
            if (s.rfind("//", 0) == 0) {
                // //server/share/folder/... keeps "/folder/..."
                const auto server_end = s.find('/', 2);
                // "//srv/share/dir/f" becomes "/dir/f"; a path with no separator after the share,
                // such as "//srv/share", becomes empty.
                const auto share_end = server_end == std::string::npos ? std::string::npos : s.find('/', server_end + 1);
                s = share_end == std::string::npos ? std::string() : s.substr(share_end);
            }
            // sdAbsoluteNoRoot also drops the leading slash: "/dir/f" becomes "dir/f", and a plain
            // "/x/y" becomes "x/y".
            if (StoredDirNames == sdAbsoluteNoRoot && !s.empty() && s[0] == '/') s.erase(0, 1);
            return s;
        }
        case sdRelative:
            // The root is stripped case-insensitively: root "/home/u/" and "/home/u/docs/a" give
            // "docs/a"; a path outside the root is stored whole.
            if (!root.empty() && starts_with_nocase(name, root)) return name.substr(root.size());
            return name;
        case sdRelativeStoreStart: {
            // Keeps the root's last folder: for root "/home/u/docs/" with last "docs", n = 13 - 4
            // - 1 = 8, and "/home/u/docs/a.txt" gives "docs/a.txt". The name is not checked to
            // start with the root.
            const std::string last = NameOf(RemoveSlash(root));
            // A root shorter than its last part plus one gives n = 0, keeping the whole name; an n
            // beyond the name gives an empty name.
            const std::size_t n = root.size() >= last.size() + 1 ? root.size() - last.size() - 1 : 0;
            return n <= name.size() ? name.substr(n) : std::string();
        }
        case sdExplorer_Auto:
        case sdExplorer_UserDefineDefaultDir: {
            const std::string def = NormalizeSeparators(DefaultDir);
            // When the scan root is DefaultDir itself (slashes and ASCII case aside), names are
            // made relative to the root as in sdRelative.
            if (!root.empty() && !def.empty() && SameTextAscii(AppendSlash(root), AppendSlash(def))) {
                if (starts_with_nocase(name, root)) return name.substr(root.size());
                return name;
            }
            const std::string prefix = AppendSlash(def);
            // Otherwise only a path starting with DefaultDir plus "/", compared case-sensitively,
            // loses that prefix.
            if (!def.empty() && name.rfind(prefix, 0) == 0) return name.substr(prefix.size());
            return name;
        }
    }
    return name;
}

// Each non-empty ExcludeSpec line is turned into a mask in the same stored-name form as StoredName
// and matched with MatchCase; the first match excludes.
bool TZipCommon::IsExcluded(const std::string& StoredName, const std::string& RootDir) const {
    for (const auto& line : Lines(ExcludeSpec)) {
        if (line.empty()) continue;
        // An argument's mask names what it leaves out as the stored names
        // name files: from its folder part on.
        const std::string mask = !PathArguments                  ? StoredFileName(NormalizeSeparators(line), RootDir)
                                 : StoredDirNames == sdRelative ? ArgumentNamePrefix(FolderOf(line)) + NameOf(line)
                                                                : StoredFileName(line, RootDir);
        if (MatchesMask(StoredName, mask, MatchCase)) return true;
    }
    return false;
}

// daSysDate stamps every entry with the current time and daMaxFileDate with the newest file date
// of the scan (0 until AddScannedFile has seen a file); any other setting keeps the file's own
// date.
uint32_t TZipCommon::EntryDate(uint32_t FileDos) const {
    switch (DateAttribute) {
        case daSysDate: return NowDos();
        case daMaxFileDate: return newest_date_;
        default: return FileDos;
    }
}

// The same choice as EntryDate, in seconds rather than a DOS date.
int64_t TZipCommon::EntryTime(int64_t FileSeconds) const {
    switch (DateAttribute) {
        case daSysDate: return NowSeconds();
        case daMaxFileDate: return newest_time_;
        default: return FileSeconds;
    }
}

// The archive share is measured by bytes done, ArchiveTotal minus bytes_left_; anything thrown
// while computing or by the progress handler is swallowed, so a progress report never ends a pass.
void TZipCommon::ReportProgress(double Position, double FileSize, double ArchiveTotal) {
    try {
        progress_by_file_ = static_cast<uint8_t>(Percent(FileSize, Position));
        progress_by_archive_ = static_cast<uint8_t>(Percent(ArchiveTotal, ArchiveTotal - bytes_left_));
        DefaultProgress(progress_by_file_, progress_by_archive_);
    } catch (...) {
    }
}

void TZipCommon::DefaultProgress(uint8_t ByFile, uint8_t ByArchive) {
    if (OnProgress) OnProgress(*this, ByFile, ByArchive);
}

// Builds the hooks for the temporary archive stream; each lambda captures this, so the hooks must
// not outlive the component.
TTempArchiveHooks TZipCommon::TempArchiveHooks() {
    TTempArchiveHooks h;
    h.BytesLeft = &bytes_left_;
    // The progress hook is left empty unless OnTmpFileProgress is assigned.
    if (OnTmpFileProgress) {
        h.Progress = [this](TStream32& s) {
            const double pos = static_cast<double>(s.GetPosition());
            const auto by_file = static_cast<uint8_t>(Percent(file_size_, pos));
            const auto by_arc = static_cast<uint8_t>(Percent(archive_total_, archive_total_ - bytes_left_));
            OnTmpFileProgress(*this, by_file, by_arc);
        };
    }
    h.MoveBegin = [this](TStream32& s, const std::string& a, const std::string& t) {
        if (OnTmpFileMoveBegin) OnTmpFileMoveBegin(s, a, t);
    };
    h.MoveEnd = [this](TStream32& s) {
        if (OnTmpFileMoveEnd) OnTmpFileMoveEnd(s);
    };
    // Sets file size, archive total and bytes left to the same value, so a report made at once
    // shows the archive share at zero.
    h.SetTotals = [this](int64_t size) { file_size_ = archive_total_ = bytes_left_ = static_cast<double>(size); };
    h.TargetInItsFolder = ArchiveInItsFolder;
    return h;
}

// Returns false when nothing exists at the path; doAllowUndo moves it to the trash, anything else
// removes it.
bool DeleteOrRecycle(const std::string& FileName, TDeleteOptions Mode) {
    if (!FileOrDirExists(FileName)) return false;
    if (Mode == doAllowUndo) return os::move_to_trash(FileName);
    return os::remove_file(FileName);
}

// Removes or trashes the file only while it still matches the AsRead state it was packed in;
// otherwise returns false and, when Why is given, puts the reason into it.
bool DeleteOrRecycle(const std::string& FileName, TDeleteOptions Mode, const os::FileAsRead& AsRead,
                     std::string* Why) {
    os::AsRead found = os::AsRead::same;
    int error = 0;
    std::string where;
    if (Mode == doAllowUndo) {
        os::TrashFailure failure;
        if (os::move_to_trash(FileName, AsRead, &failure)) return true;
        // A trash failure that still reports the file as unchanged is treated as a plain failure,
        // so the system error message is used.
        found = failure.found == os::AsRead::same ? os::AsRead::failed : failure.found;
        error = failure.error;
        // The failing path is named only when it is not the file itself.
        if (failure.path != FileName) where = failure.path + ": ";
    } else {
        found = os::remove_file_as_read(FileName, AsRead, &error);
        // Removal reports what it found: only "same" means the file went.
        if (found == os::AsRead::same) return true;
    }
    if (Why) {
        switch (found) {
            case os::AsRead::changed: *Why = "it changed after it was packed"; break;
            case os::AsRead::replaced: *Why = "another file has its name now"; break;
            case os::AsRead::gone: *Why = "it is no longer there"; break;
            default:
                *Why = (Mode == doAllowUndo ? "it cannot be moved to the trash: " : "it cannot be deleted: ") + where +
                       SysErrorMessage(error != 0 ? error : EIO);
        }
    }
    return false;
}

// ---- TCompBase ------------------------------------------------------------

TCompBase::TCompBase(TComponent* AOwner) : TZipCommon(AOwner) { DateAttribute = daFileDate; }

TClass TCompBase::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TCompBase, TZipCommon>("TCompBase").Abstract().Build();
    return &info;
}

void TCompBase::SetArchiveFile(const std::string& Value) {
    // While loading, a name whose file does not exist is dropped rather than stored.
    if (Loading() && !FileExists(NormalizeSeparators(Value))) {
        archive_file_.clear();
        return;
    }
    std::string name = NormalizeSeparators(Value);
    // A name without an extension gets DefaultExt appended, so "backup" is stored as "backup" plus
    // DefaultExt.
    if (!name.empty() && ExtractFileExt(name).empty()) name += DefaultExt;
    archive_file_ = name;
    // A new archive name starts uncancelled.
    cancel_ = 0;
}

bool TCompBase::CheckArchiveDrive() {
    // Turns a component event into the disk-error callback form; an unassigned event gives a null
    // callback.
    auto handler = [this](const TOnDiskErrorEvent& Event) -> TOnDiskError {
        if (!Event) return nullptr;
        return [this, Event](TDiskCommon*, bool& Abort) { Event(*this, Abort); };
    };
    // Disk problems found are reported through ReportError like any other error of the pass.
    return archive::CheckArchiveDrive(
        disk_manager_, archive_file_, handler(OnDiskInDrvErr), handler(OnDiskWriteProtectErr),
        [this](const std::string& FileName, const std::string& Extended, const std::string& Volume, int Code) {
            ReportError(FileName, Extended, Volume, Code);
        });
}

// Returns the number of files deleted for swDelete, else the number added; 0 when preparation
// fails or anything throws.
int TCompBase::Compress() {
    try {
        if (!Prepare()) return 0;
        return RunPass();
    } catch (...) {
        return 0;
    }
}

// Resets every per-pass counter and the cancel flag before the drive is checked; an empty FileSpec
// leaves DefaultDir untouched.
bool TCompBase::Prepare() {
    file_number_ = 0;
    post_pass_ = false;
    list_modified_ = false;
    newest_date_ = 0;
    newest_time_ = 0;
    file_size_ = archive_total_ = bytes_left_ = 0;
    files_added_ = files_deleted_ = 0;
    cancel_ = 0;
    if (!CheckArchiveDrive()) return false;
    if (FileSpec.Count() == 0) return true;
    // A delete pass stores no names relative to a folder, so DefaultDir is dropped.
    if (Switch == swDelete) DefaultDir.clear();
    // DefaultDir becomes the folder all FileSpec lines share: "/data/projA/x.c" and
    // "/data/projB/y.c" share the characters "/data/proj", cut back at the last slash to "/data/".
    if (StoredDirNames == sdExplorer_Auto) {
        std::string common;
        bool first = true;
        for (const auto& line : Lines(FileSpec)) {
            const std::string dir = ExtractFilePath(NormalizeSeparators(line));
            if (first) {
                common = AppendSlash(dir);
                first = false;
                continue;
            }
            std::size_t n = 0;
            // The prefix is compared character by character, ignoring ASCII case, so it can end
            // inside a folder name; the cut at the last "/" below removes that partial name.
            while (n < common.size() && n < dir.size() && UpperAscii(common.substr(n, 1)) == UpperAscii(dir.substr(n, 1)))
                ++n;
            common.resize(n);
        }
        const auto sep = common.find_last_of('/');
        DefaultDir = sep == std::string::npos ? std::string() : common.substr(0, sep + 1);
    } else if (StoredDirNames == sdExplorer_UserDefineDefaultDir && DefaultDir.empty()) {
        // A user-defined default folder must be set before a pass.
        ReportError(archive_file_, "DefaultDir", "0", E_REQUIREDPROPERTY);
        return false;
    }
    return true;
}

int TCompBase::RunPass() {
    // No archive name, or a pass already cancelled, adds nothing.
    if (archive_file_.empty() || cancel_) return 0;
    // Each pass starts with an empty entry list and delete list.
    TCompHeaderObj list;
    std::vector<PackedSource> delete_list;
    CompressArchive(list, delete_list);
    return Switch == swDelete ? files_deleted_ : files_added_;
}

// This base class supports no archive format: reading a directory reports E_INVALIDARC and fails,
// which ends the pass.
bool TCompBase::ReadArchiveDirectory(TStream32&, TCompHeaderObj&) {
    ReportError(archive_file_, "", "0", E_INVALIDARC);
    return false;
}

// Copying an old entry raises E_INVALIDARC here, which stops the pass unless it is cancelled.
void TCompBase::CopyEntry(TStream32&, TStream32&, int, TCompHeaderObj&) {
    RaiseError(archive_file_, "", "0", E_INVALIDARC);
}

// Renaming an old entry raises E_INVALIDARC here, like CopyEntry.
void TCompBase::RenameEntry(TStream32&, TStream32&, int, TCompHeaderObj&) {
    RaiseError(archive_file_, "", "0", E_INVALIDARC);
}

// Listing reports E_INVALIDARC; the read pass then ends with nothing listed.
void TCompBase::ListArchive(TStream32&) { ReportError(archive_file_, "", "0", E_INVALIDARC); }

// Shared by the archive-file operations this class does not support: reports E_INVALIDARC against
// FileName and returns 0.
int TCompBase::UnsupportedFileOperation(const std::string& FileName) {
    ReportError(FileName, "", "0", E_INVALIDARC);
    return 0;
}

int TCompBase::OpenArchiveDirectory() { return UnsupportedFileOperation(archive_file_); }

// Clears the outputs without reporting anything.
void TCompBase::GetFileComment(int, std::string& Name, int& Length, std::string& Comment) {
    Name.clear();
    Comment.clear();
    Length = 0;
}

void TCompBase::SetFileComment(int, const std::string&) { UnsupportedFileOperation(archive_file_); }

// Clears the outputs, then reports E_INVALIDARC and returns 0.
int TCompBase::GetArchiveComment(std::string& Comment, int& Length) {
    Comment.clear();
    Length = 0;
    return UnsupportedFileOperation(archive_file_);
}

void TCompBase::SetArchiveComment(const std::string&) { UnsupportedFileOperation(archive_file_); }

void TCompBase::SaveDirectoryChanges() { UnsupportedFileOperation(archive_file_); }

bool TCompBase::LockArchive(ArchiveLock& Lock) {
    // Only a "locked" result lets the pass go on.
    const ArchiveLock::Result result = Lock.acquire(archive_file_);
    if (result == ArchiveLock::Result::locked) return true;
    // Only an account that may write the archive holds its update lock: one
    // that may not is told why.
    std::string why;
    // A busy lock means another update holds it; any other failure is described by the lock's
    // system error, or left empty when it has none.
    if (result == ArchiveLock::Result::busy)
        why = "another update of this archive is running";
    else if (Lock.error() != 0)
        why = SysErrorMessage(Lock.error());
    ReportError(archive_file_, why, "0", E_OPENFILE);
    return false;
}

// Adds a check of the target to the temporary archive hooks; with no lock (the archive did not
// exist) the target counts as having been missing.
TTempArchiveHooks TCompBase::GuardedHooks(const ArchiveLock* Lock) {
    TTempArchiveHooks hooks = TempArchiveHooks();
    hooks.TargetWasMissing = Lock == nullptr;
    // Captures the lock by pointer, so the lock must outlive the hooks, as it does in
    // CompressArchive, where it is declared first.
    hooks.CheckTarget = [this, Lock] {
        // With a lock the archive must be unchanged since it was locked; without one, nothing may
        // have appeared at its path since.
        if (Lock ? Lock->unchanged() : !os::link_status(archive_file_)) return;
        // Otherwise the pass is reported as damaged and stopped with EReported.
        ReportError(archive_file_, "changed by another program since it was read", "0", E_DAMAGED);
        throw EReported(ErrorText(E_DAMAGED));
    };
    return hooks;
}

void TCompBase::ReportPassFailure(const Exception& E, const TTempFileStream* Temp, bool Committing) {
    // A full disk met while the temporary archive is written is the
    // temporary folder's: the report names that folder, not the archive,
    // whose own disk may have room.
    const bool building = Temp && !Committing && !Temp->TempFileName().empty();
    // A full disk is recognised by the message text.
    if (E.Message() == "Disk full") {
        ReportError(building ? ExcludeTrailingPathDelimiter(ExtractFilePath(Temp->TempFileName())) : archive_file_,
                    E.Message(), "0", E_DISKFULL);
    } else if (dynamic_cast<const EFOpenError*>(&E)) {
        ReportError(archive_file_, E.Message(), "0", E_OPENFILE);
    } else if (const auto* failed = dynamic_cast<const EFileWriteError*>(&E)) {
        // A write error that names its own file is reported against that file with the system's
        // reason.
        ReportError(failed->File(), SysErrorMessage(failed->Error()), "0", E_WRITE);
    } else if (building && dynamic_cast<const EWriteError*>(&E) && Temp->LastError() != 0) {
        // A write error while building, with an error code on the temporary file, is reported
        // against the temporary file.
        ReportError(Temp->TempFileName(), SysErrorMessage(Temp->LastError()), "0", E_WRITE);
    } else {
        ReportError(archive_file_, E.Message(), "0", E_WRITE);
    }
}

// Throws only for an existing archive; a new archive cancelled during the pass is completed with
// the entries written so far.
void TCompBase::AbandonIfCancelled() {
    // A cancelled pass over an existing archive keeps the archive as it was:
    // the new archive is dropped rather than completed without old entries.
    if (cancel_ && !archive_missing_) throw EReported(ErrorText(E_USERCANCEL));
}

void TCompBase::CompressArchive(TCompHeaderObj& List, std::vector<PackedSource>& DeleteList) {
    // Held until the pass is over, after the new archive replaced the old one.
    ArchiveLock lock;
    // Exactly one of these two is created, chosen by CompressionMethod.
    std::unique_ptr<TTempFileStream> temp_file;
    std::unique_ptr<TTempMemStream> temp_mem;
    std::unique_ptr<TFileStream32> old;
    // Tells the cleanup paths whether OnActivate ran, so OnDeactivate follows only then.
    bool activated = false;
    bool committing = false;  // the temporary archive is written: it now replaces the target
    // Closes the events of a pass that ends without committing: OnDeactivate if activated, then
    // the elapsed time.
    auto finish_events = [&] {
        if (activated && OnDeactivate) OnDeactivate(this);
        if (OnElapsedTime) {
            timer_.Stop();
            OnElapsedTime(*this, timer_.Elapsed());
        }
    };
    // The raw stream pointers are cleared before the streams go, and the temporary output is
    // discarded, so the archive on disk stays as it was.
    auto abandon = [&] {
        new_archive_ = nullptr;
        old_archive_ = nullptr;
        old.reset();
        if (temp_file) temp_file->Discard();
        if (temp_mem) temp_mem->Discard();
    };
    try {
        // Read by later steps: AbandonIfCancelled, MergeEntry and the guard hooks all depend on
        // it.
        archive_missing_ = !FileOrDirExists(archive_file_);
        // A read pass only lists the archive: no lock, no temporary archive and no activation
        // events.
        if (Switch == swRead) {
            if (archive_missing_) return;
            file_number_ = 0;
            if (!OnRead) {
                ReportError(archive_file_, "OnRead", "0", E_REQUIREDEVENT);
                return;
            }
            TFileStream32 in(archive_file_, 0x20);
            if (in.Handle() < 0) {
                ReportError(archive_file_, "", "0", E_OPENFILE);
                return;
            }
            ListArchive(in);
            return;
        }
        // Deleting from an archive that does not exist is reported as nothing to delete.
        if (archive_missing_ && Switch == swDelete) {
            ReportError(archive_file_, "", "0", E_NOTHINGTODELETE);
            return;
        }
        if (!archive_missing_) {
            // Writeable: a regular file whose owner may write it (the
            // read-only attribute is the owner's missing write permission).
            const auto st = os::file_status(archive_file_);
            // Writeable needs a regular file whose owner write bit is set.
            const bool regular = st && st->is_regular();
            if (!regular || !st->owner_may_write()) {
                bool write_to_file = false;
                if (OnNonWriteableArchive) {
                    OnNonWriteableArchive(*this, archive_file_, write_to_file);
                    // The handler may choose to write anyway; the owner write bit (0200) is then
                    // added, and this succeeds only for a regular file.
                    if (write_to_file)
                        write_to_file = regular && os::set_file_mode(archive_file_, st->mode | 0200);
                } else {
                    ReportError(archive_file_, "OnNonWriteableArchive", "0", E_REQUIREDEVENT);
                }
                // A refusal, a failed mode change or a cancel in the handler ends the pass before
                // anything is written.
                if (!write_to_file || cancel_) return;
            }
            // One update of an archive at a time: a second one is refused
            // rather than have one of the two lost.
            if (!LockArchive(lock)) return;
        }
        // The timer starts before OnActivate so the handler's time is counted.
        if (OnElapsedTime) timer_.Start();
        if (OnActivate) OnActivate(this);
        activated = true;

        // The lock guards the target only when the archive already existed.
        const TTempArchiveHooks hooks = GuardedHooks(archive_missing_ ? nullptr : &lock);
        TStream32* out = nullptr;
        if (CompressionMethod == cmTempFile) {
            // The temporary archive is created in the temporary folder and opened for creation.
            temp_file = std::make_unique<TTempFileStream>(hooks, GetTempDir(), archive_file_, TFileStream32::fmCreate);
            if (temp_file->Handle() < 0) RaiseError(archive_file_, temp_file->CreateError(), "0", E_OPENFILE);
            // Its identity is kept so AddScannedFile can skip it if the scan reaches the temporary
            // folder.
            if (const auto st = os::handle_status(temp_file->Handle())) {
                temp_device_ = st->id.device;
                temp_inode_ = st->id.inode;
            }
            out = temp_file.get();
        } else {
            temp_mem = std::make_unique<TTempMemStream>(hooks, TFileStream32::fmCreate, archive_file_);
            out = temp_mem.get();
        }
        // ProcessList writes through this pointer.
        new_archive_ = out;

        if (!archive_missing_) {
            // An empty existing archive is locked but not read: old_archive_ stays null, so there
            // are no old entries to copy.
            old = std::make_unique<TFileStream32>(archive_file_, 0x20);
            if (old->Handle() < 0) RaiseError(archive_file_, "", "0", E_OPENFILE);
            if (old->GetSize() != 0) {
                // A delete pass ignores exclusions.
                if (Switch == swDelete) ExcludeSpec.Clear();
                // ReadArchiveDirectory reports its own failure, so only EReported is thrown.
                if (!ReadArchiveDirectory(*old, List)) throw EReported(ErrorText(E_INVALIDARC));
                old_archive_ = old.get();
            }
        }

        ProcessList(List, DeleteList);
        AbandonIfCancelled();

        // A pass that added and deleted nothing is dropped, leaving the old archive untouched.
        if (files_added_ > 0 || files_deleted_ > 0) {
            int kept = 0;
            for (int i = 0; i < List.Count(); ++i)
                if (List.EntryInfo(i).Status != esDeleted) ++kept;
            // Deleting every entry gives an archive with no entries, which gets its empty ending
            // before the directory end.
            if (Switch == swDelete && kept == 0) WriteEmptyEnd(*out);
            if (!WriteDirectoryEnd(*out, List)) throw EReported(ErrorText(E_WRITE));
            ReportEntries(List);
            AbandonIfCancelled();
            // What the temporary archive still holds goes into it now: a
            // write that fails here is the temporary folder's.
            if (temp_file) temp_file->FlushWrites();
            // The old archive is closed before the commit replaces the file it was read from.
            old_archive_ = nullptr;
            old.reset();
            // From here a failure is reported against the archive, not the temporary folder.
            committing = true;
            if (temp_file) temp_file->Commit();
            if (temp_mem) temp_mem->Commit();
            new_archive_ = nullptr;
            if (OnDeactivate) OnDeactivate(this);
            activated = false;
            // Packed sources of a move pass are removed only when the committed archive is there.
            if (FileExists(archive_file_)) {
                post_pass_ = true;
                if (Switch == swMove) RemovePackedSources(DeleteList);
            }
            if (OnElapsedTime) {
                timer_.Stop();
                OnElapsedTime(*this, timer_.Elapsed());
            }
        } else {
            abandon();
            finish_events();
        }
    } catch (const EReported&) {
        abandon();
        finish_events();
        files_added_ = files_deleted_ = 0;
    } catch (const Exception& e) {
        // A failure that no report has named yet: say what went wrong (before
        // the temporary archive goes, while its name and error are known).
        ReportPassFailure(e, temp_file.get(), committing);
        abandon();
        finish_events();
        files_added_ = files_deleted_ = 0;
    } catch (...) {
        // An unknown exception is reported as a write error once the temporary archive is gone.
        abandon();
        ReportError(archive_file_, "", "0", E_WRITE);
        finish_events();
        files_added_ = files_deleted_ = 0;
    }
}

// Removes or trashes each file a move pass packed, but only while it is as it was packed; each
// file kept is reported with E_SOURCEKEPT.
void TCompBase::RemovePackedSources(const std::vector<PackedSource>& DeleteList) {
    // Progress starts over for the removal, with every position at zero.
    ReportProgress(0, 0, 0);
    // Links to one file: removing one changes the file's status time (its
    // link count drops, or it moves into the trash), which is no change of
    // the file. A link packed in the very state an earlier removal checked
    // is compared with the file as that removal left it.
    std::vector<os::FileAsRead> removed;
    for (std::size_t i = 0; i < DeleteList.size(); ++i) {
        const PackedSource& packed = DeleteList[i];
        // An entry with no recorded state is never removed: it is kept and reported with the
        // default reason.
        std::optional<os::FileAsRead> expected = packed.AsRead;
        // When another path with the same packed state was removed earlier (a hard link), the file
        // is read again through this path, and its current status time replaces the expected one
        // when identity, size and modification time still agree.
        if (expected && std::find(removed.begin(), removed.end(), *expected) != removed.end()) {
            const TFileStream32 link(packed.Path, 0x20);
            const auto now = link.Handle() >= 0 ? os::handle_as_read(link.Handle()) : std::nullopt;
            if (now && now->id == expected->id && now->size == expected->size && now->mtime_ns == expected->mtime_ns)
                expected->ctime_ns = now->ctime_ns;
        }
        // Only the file whose bytes the archive holds goes: one written
        // since, or another file put at its name, stays and is named.
        std::string why = "it is not known as it was packed";
        if (expected && DeleteOrRecycle(packed.Path, DeleteOptions, *expected, &why)) {
            // The state as packed, not the adjusted one, is remembered, so a later link packed in
            // that same state finds it.
            removed.push_back(*packed.AsRead);
            // OnDeleteFile gets the entry's position in the list and the list's length.
            if (OnDeleteFile) OnDeleteFile(*this, packed.Path, static_cast<int>(i), static_cast<int>(DeleteList.size()));
        } else {
            ReportError(packed.Path, why, "0", E_SOURCEKEPT);
        }
    }
}

// First scans the file specs into List (not for swDelete), then writes every entry to the new
// archive in list order according to its status.
void TCompBase::ProcessList(TCompHeaderObj& List, std::vector<PackedSource>& DeleteList) {
    pass_names_.clear();
    replaced_.clear();
    if (Switch != swDelete) {
        TarcFileScan scan;
        scan.UpdateList = true;
        scan.UserData = &List;
        scan.FileSpec = Lines(FileSpec);
        // With StoreEmptySubDirs, directories join the scan so empty ones can become entries.
        scan.Attributes = StoreEmptySubDirs ? static_cast<TarcFileAttrs>(Attributes | AttrSet({fsDirectory})) : Attributes;
        scan.AttributesEx = AttributesEx;
        scan.RecurseDirs = RecurseDirs;
        scan.IncludeHiddenDirs = IncludeHiddenDirs;
        scan.MatchCase = MatchCase;
        scan.PathArguments = PathArguments;
        // Names that start at the scan root name an argument's files as they
        // name them through its folder.
        scan.RootAtArgumentBase = StoredDirNames != sdRelative;
        if (OnFileScanStatus)
            scan.OnScanFile = [this](TarcFileScan&, const std::string& f, int n, double s) { OnFileScanStatus(*this, f, n, s); };
        if (OnRecurseDir) scan.OnRecurseDir = [this](TarcFileScan&, const std::string& d) { OnRecurseDir(*this, d); };
        // The process's own standard output or error, left out of the scan, is a file skipped.
        if (OnSkipFile) scan.OnLeftOut = [this](TarcFileScan&, const std::string& p) { OnSkipFile(*this, p); };
        // A folder that cannot be read is a read that failed: said with the
        // system's reason, and the pass goes on with what it could read.
        scan.OnUnreadable = [this](TarcFileScan&, const std::string& Folder, int Error) {
            ReportError(Folder, SysErrorMessage(Error), "0", E_OPENFILE);
        };
        // The scan watches cancel_ and stops when it is set.
        scan.SetCancelFlag(&cancel_);
        // scan_root_ always ends with a slash: StoredFileName strips it, and AddNewEntry records
        // its length.
        scan.OnRootDirChange = [this](TarcFileScan&, const std::string& d) { scan_root_ = AppendSlash(d); };
        // The scan is captured by reference and used only while Execute runs; the name prefix is
        // read for each entry before it is added.
        scan.OnEntry = [this, &List, &scan](const std::string& p, const TSearchRec& r, void*) {
            name_prefix_ = scan.NamePrefix();
            AddScannedFile(p, r, List);
        };
        // The archive as it stands now (held by this pass when it exists).
        archive_id_.reset();
        // The archive's identity, when it exists, lets AddScannedFile skip the archive itself.
        if (const auto st = os::file_status(archive_file_)) archive_id_ = st->id;
        scan.Execute();
        // Progress by archive counts the scanned files; copies of entries of
        // an existing archive do not move it.
        archive_total_ = bytes_left_ = scan.FilesSize;
    }
    // After a cancel, or when the scan changed nothing, the list is emptied, so CompressArchive
    // then abandons the new archive; E_NOTHINGTODO is reported only when nothing changed.
    if (cancel_ || (Switch != swDelete && !list_modified_)) {
        const bool modified = list_modified_;
        List.Clear();
        if (!modified) ReportError(archive_file_, "", "0", E_NOTHINGTODO);
        return;
    }
    // Limits that the list exceeds stop the pass as a write error.
    if (!CheckLimits(List)) throw EReported(ErrorText(E_WRITE));
    if (OnElapsedTime) timer_.Start();
    // Deletions are counted from zero while writing; the count from before the loop is passed to
    // OnDeleteFile as its last argument.
    const int saved_deleted = files_deleted_;
    files_deleted_ = 0;
    TStream32& out = *new_archive_;
    // What the old archive holds before its entries goes first, once.
    if (old_archive_) WriteArchivePrefix(*old_archive_, out);
    // Marks every entry from the given index on as deleted so the directory leaves them out.
    auto drop_from = [&List](int first) {
        for (int k = first; k < List.Count(); ++k) List.EntryInfo(k).Status = esDeleted;
    };
    for (int i = 0; i < List.Count(); ++i) {
        // A cancel on an existing archive throws here; on a new archive the rest is dropped and
        // the entries written so far are kept.
        if (cancel_) {
            AbandonIfCancelled();
            drop_from(i);
            break;
        }
        file_number_ = i + 1;
        TCompFileInfo& info = List.EntryInfo(i);
        file_size_ = static_cast<double>(info.SourceSize);
        // A kept old entry is copied as it is; FinishEntryCopies completes such copies before any
        // other entry is written and after the loop.
        if (info.Status == esKeep && info.FromArchive && old_archive_) {
            CopyEntry(*old_archive_, out, i, List);
            continue;
        }
        if (old_archive_) FinishEntryCopies(*old_archive_, out);
        // Output size before this entry, so a failed entry can be cut back off.
        const int64_t noted = out.GetSize();
        switch (info.Status) {
            case esNew: {
                // Bit 0x10 of the attribute byte at offset 38 of the header marks a directory.
                const bool folder = (List.HeaderCopy(i)[38] & 0x10) != 0;
                if (folder && !StoreEmptySubDirs) {
                    info.Status = esDeleted;
                    break;
                }
                bool ok = false;
                const auto replaced = replaced_.find(i);
                // Visible to the compressor during this entry only.
                replaces_archived_ = replaced != replaced_.end();
                CompressEntry(out, i, ok, List);
                replaces_archived_ = false;
                if (ok) {
                    ++files_added_;
                    // A move pass without VerifyBeforeDelete queues the source with its packed
                    // state; the list still names it by its full path here.
                    if (Switch == swMove && !folder && !VerifyBeforeDelete) DeleteList.push_back({List.Name(i), info.AsRead});
                    // CompressEntry left the stored name in entry_name_; the list takes it now
                    // that the entry is written.
                    List.SetName(i, entry_name_);
                    // The entry it replaces leaves the archive now that its
                    // new version is in (one renamed stays, under its new name).
                    if (replaced != replaced_.end() && replaced->second.index != i && replaced->second.renamed < 0) {
                        ++files_deleted_;
                        if (OnDeleteFile) OnDeleteFile(*this, replaced->second.name, files_deleted_, saved_deleted);
                    }
                } else {
                    if (cancel_) {
                        AbandonIfCancelled();
                        // The cancelled entry was not written, so its number is taken back.
                        --file_number_;
                        drop_from(i);
                    }
                    // The renamed copy written just before goes too: the
                    // entry keeps its own name.
                    int64_t back_to = noted;
                    // The renamed old copy sits just before its successor; when it was written,
                    // the output is cut back to its offset.
                    if (replaced != replaced_.end() && replaced->second.renamed >= 0) {
                        TCompFileInfo& renamed = List.EntryInfo(replaced->second.renamed);
                        if (renamed.Status == esNewName) back_to = renamed.Offset;
                        // Marked Replaced so the esDeleted case does not count it as a deletion.
                        renamed.Status = esDeleted;
                        renamed.Replaced = true;
                    }
                    out.SetSize(back_to);
                    out.SetPosition(back_to);
                    // A new version that could not be stored leaves the
                    // archive's earlier one as it was.
                    if (!cancel_ && old_archive_ && RestoreReplaced(i, List)) CopyEntry(*old_archive_, out, i, List);
                    else info.Status = esDeleted;
                }
                break;
            }
            case esDeleted:
                // Counted once the entry that replaces it is written.
                if (info.Replaced) break;
                // Deletions asked for directly are counted and announced here.
                ++files_deleted_;
                if (OnDeleteFile) OnDeleteFile(*this, List.Name(i), files_deleted_, saved_deleted);
                break;
            case esNewName:
            case esKeep:
                // A kept entry that reaches this case is either not from the archive or has no old
                // archive to come from, so it always raises; renamed entries must come from the
                // old archive.
                if (!info.FromArchive || !old_archive_) RaiseError(archive_file_, List.Name(i), "0", E_INVALIDARC);
                RenameEntry(*old_archive_, out, i, List);
                break;
        }
    }
    if (old_archive_) FinishEntryCopies(*old_archive_, out);
    if (OnElapsedTime) timer_.Stop();
}

void TCompBase::AddScannedFile(const std::string& Folder, const TSearchRec& Rec, TCompHeaderObj& List) {
    // Bit 0x10 of the DOS attributes marks a directory.
    const bool folder = (Rec.Attr & 0x10) != 0;
    const std::string full = folder ? Folder : PathJoin(Folder, Rec.Name);
    // A file whose lower-cased extension equals a filter line exactly is skipped and announced;
    // files without an extension are never filtered.
    if (!folder && ExtensionFilter.Count() > 0) {
        const std::string ext = LowerAscii(ExtractFileExt(Rec.Name));
        for (int i = 0; i < ExtensionFilter.Count(); ++i) {
            if (!ext.empty() && ExtensionFilter.Get(i) == ext) {
                if (OnSkipFile) OnSkipFile(*this, full);
                return;
            }
        }
    }
    // The archive being written never goes into itself.
    if (!folder && new_archive_ && temp_inode_ != 0 && Rec.Device == temp_device_ && Rec.Inode == temp_inode_) return;
    // The existing archive is skipped by device and inode, whatever its path.
    if (!folder && archive_id_ && *archive_id_ == os::FileIdentity{Rec.Device, Rec.Inode}) return;
    if (folder) {
        // With StoreEmptySubDirs only empty folders are kept; a folder's entry name is its path,
        // not a stored name.
        if (StoreEmptySubDirs && !DirIsEmpty(full)) return;
        entry_name_ = full;
    } else {
        SetEntryFileName(full);
    }
    // Exclusion masks are matched against the stored name.
    if (IsExcluded(entry_name_, scan_root_)) return;
    if (!folder) {
        // Two files never share a name in the archive (an unpacker would
        // keep one of them); the same file met twice is taken once.
        const auto [it, fresh] = pass_names_.try_emplace(entry_name_, ScannedFile{full, Rec.Device, Rec.Inode});
        // Same stored name and same device and inode is the same file met again and is skipped; a
        // different file ends the pass with E_DUPLICATENAME.
        if (!fresh) {
            if (it->second.device == Rec.Device && it->second.inode == Rec.Inode) return;
            ReportError(archive_file_, it->second.path + " and " + full + " would both be stored as " + entry_name_,
                        "0", E_DUPLICATENAME);
            throw EReported(ErrorText(E_DUPLICATENAME));
        }
    }
    // The newest file is chosen by DOS date, and its seconds follow it, for daMaxFileDate.
    const uint32_t date = FileTimeToDos(Rec.MTime);
    if (date > newest_date_) {
        newest_date_ = date;
        newest_time_ = Rec.MTime;
    }
    MergeEntry(full, List, Rec);
}

// Appends the file as esNew; nothing is added when GetHeadSize() is 0, or for a folder without
// StoreEmptySubDirs.
void TCompBase::AddNewEntry(const std::string& FullPath, TCompHeaderObj& List, const TSearchRec& Rec) {
    const bool folder = (Rec.Attr & 0x10) != 0;
    if (GetHeadSize() == 0 || (folder && !StoreEmptySubDirs)) return;
    TCompFileInfo info;
    info.Status = esNew;
    info.HeaderEncrypted = EncryptHeaders ? 1 : 0;
    // A folder has no data: its source size is 0.
    info.SourceSize = folder ? 0 : Rec.Size;
    info.SourceTime = Rec.MTime;
    info.Device = Rec.Device;
    info.Inode = Rec.Inode;
    info.NamePrefix = name_prefix_;
    const int64_t size = info.SourceSize;
    // The entry is keyed by its full path until written; the root length lets CompressEntry
    // recover scan_root_ from the start of that path.
    if (!List.AddEntry(std::move(info), FullPath, TCompHeaderObj::kHeaderSize, static_cast<int>(scan_root_.size()),
                       nullptr))
        return;
    // Set only when the entry was really appended.
    list_modified_ = true;
    SetEntryStats(List.HeaderCopy(List.Count() - 1), size, size, FileTimeToDos(Rec.MTime), Rec.Attr);
}

// Records the old entry From under its successor's index, as a kept entry, so RestoreReplaced can
// put it back if the successor cannot be stored; a second note for the same successor overwrites
// the first.
void TCompBase::NoteReplaced(int Index, int From, TCompHeaderObj& List) {
    ArchivedEntry& entry = replaced_[Index];
    entry.index = From;
    entry.info = List.EntryInfo(From);
    entry.info.Status = esKeep;
    entry.name = List.Name(From);
    entry.header = List.HeaderCopy(From);
    entry.root_length = List.RootLength(From);
}

// Copies the noted old entry into the successor's slot and forgets the note; false when nothing
// was noted for Index.
bool TCompBase::RestoreReplaced(int Index, TCompHeaderObj& List) {
    const auto it = replaced_.find(Index);
    if (it == replaced_.end()) return false;
    const ArchivedEntry entry = std::move(it->second);
    replaced_.erase(it);
    List.EntryInfo(Index) = entry.info;
    List.SetName(Index, entry.name);
    List.HeaderCopy(Index) = entry.header;
    List.SetRootLength(Index, entry.root_length);
    return true;
}

// True when a live list entry or a file of this pass already has the name, compared with
// MatchCase.
bool TCompBase::NameTaken(const std::string& Name, TCompHeaderObj& List) const {
    if (List.IndexOfName(Name, MatchCase) >= 0) return true;
    // A file of this pass is stored under it (the list names new entries
    // by their paths).
    if (MatchCase) return pass_names_.count(Name) > 0;
    return std::any_of(pass_names_.begin(), pass_names_.end(),
                       [&Name](const auto& named) { return SameTextAscii(named.first, Name); });
}

// Asks OnRenameDupeFile until it gives a name no one has; returns empty when there is no handler
// (reported), when it declines, or when the answer is the entry's own name, meaning no rename.
std::string TCompBase::AskNewName(int Index, TCompHeaderObj& List, const std::string& OwnName) {
    // On a second rename the entry's own name is its name before the first rename.
    const std::string old_name = OwnName.empty() ? List.Name(Index) : OwnName;
    if (!OnRenameDupeFile) {
        ReportError(entry_name_, "OnRenameDupeFile", "0", E_REQUIREDEVENT);
        return {};
    }
    std::string candidate = List.Name(Index);
    for (;;) {
        bool rename = true;
        new_name_.clear();
        OnRenameDupeFile(*this, candidate, new_name_, rename);
        if (!rename) return {};
        const std::string answer = PathArguments ? new_name_ : NormalizeSeparators(new_name_);
        // An answer with no file name keeps the previous candidate, so the same name is offered
        // again.
        if (!NameOf(answer).empty()) candidate = answer;
        if (MatchCase ? candidate == old_name : SameTextAscii(candidate, old_name)) return {};
        if (!NameTaken(candidate, List)) return candidate;
    }
}

// Returns the name the renamed copy at Index had before its rename, found by a linear search of
// replaced_; empty when Index is not such a copy.
std::string TCompBase::RenamedFrom(int Index) const {
    for (const auto& [successor, entry] : replaced_)
        if (entry.renamed == Index) return entry.name;
    return {};
}

// Gives the renamed copy at Index another name; false when it is not a renamed copy or no new name
// was chosen.
bool TCompBase::RenameAgain(int Index, TCompHeaderObj& List) {
    const std::string own = RenamedFrom(Index);
    if (own.empty()) return false;
    const std::string renamed = AskNewName(Index, List, own);
    if (renamed.empty()) return false;
    List.SetName(Index, renamed);
    return true;
}

// Decides what a scanned file does to the list: add it, refresh or replace the archived entry of
// the same name, or rename that entry out of the way.
void TCompBase::MergeEntry(const std::string& FullPath, TCompHeaderObj& List, const TSearchRec& Rec) {
    int found = -1;
    if (!archive_missing_) {
        found = List.IndexOfName(entry_name_, MatchCase);
        // With several masks, a file already added this pass is found by its full path, the key of
        // new entries.
        if (found < 0 && FileSpec.Count() > 1) found = List.IndexOfName(FullPath, MatchCase);
    } else if (FileSpec.Count() > 1) {
        // The same file reached through two masks is taken once.
        found = List.IndexOfName(FullPath, MatchCase);
    }
    if (found < 0) {
        // Refresh only updates entries the archive already has.
        if (Switch != swRefresh) AddNewEntry(FullPath, List, Rec);
        return;
    }
    if (List.EntryInfo(found).Status == esNewName) {
        // An old entry this pass renamed took the name this file is stored
        // under: the entry takes another, and the file its own name.
        if (!RenameAgain(found, List)) {
            ReportError(archive_file_,
                        "the renamed earlier entry of " + RenamedFrom(found) + " and " + FullPath +
                            " would both be stored as " + entry_name_,
                        "0", E_DUPLICATENAME);
            throw EReported(ErrorText(E_DUPLICATENAME));
        }
        MergeEntry(FullPath, List, Rec);
        return;
    }
    TCompFileInfo& info = List.EntryInfo(found);
    // A file reached twice (two masks) is taken once: nothing more for an
    // entry added or decided earlier in this pass.
    if (info.Status == esNew || !info.FromArchive || info.Merged) return;
    info.Merged = true;

    TCompHeaderObj::Header& header = List.HeaderCopy(found);
    auto get32 = [&header](std::size_t at) { return core::get_le32(header.data() + at); };
    // Read from the header copy: size at offset 24, DOS date at 12 and attributes at 38; the
    // file's size is cut to 32 bits to match.
    const uint32_t old_size = get32(24), old_date = get32(12), old_attr = MaskDosAttr(get32(38));
    const uint32_t new_size = static_cast<uint32_t>(Rec.Size), new_date = FileTimeToDos(Rec.MTime);
    // Times compared at the precision the archive holds: the seconds of an
    // extended timestamp (as zip writes), else the two-second DOS step.
    const std::optional<int64_t> old_seconds = ExtendedModifyTime(info.Extra);
    // With an extended time both sides are seconds; without one both are DOS stamps.
    const int64_t old_time = old_seconds ? *old_seconds : old_date, new_time = old_seconds ? Rec.MTime : new_date;
    bool differs = old_size != new_size || old_time != new_time || old_attr != MaskDosAttr(Rec.Attr);
    // The same DOS step cannot tell a file changed within it: the CRC does.
    if (!differs && !old_seconds && (Rec.Attr & 0x10) == 0) differs = FileCrc(FullPath) != std::optional<uint32_t>(get32(16));

    if (Switch == swRefresh) {
        if (!differs) return;
        // Compressed again from the file; the entry keeps its comment but not
        // the extra field, which described the old data.
        NoteReplaced(found, found, List);
        list_modified_ = true;
        info.Status = esNew;
        info.FromArchive = false;
        info.RawName.clear();
        info.Extra.clear();
        info.HeaderEncrypted = EncryptHeaders ? 1 : 0;
        info.SourceSize = Rec.Size;
        info.SourceTime = Rec.MTime;
        info.Device = Rec.Device;
        info.Inode = Rec.Inode;
        info.NamePrefix = name_prefix_;
        List.SetName(found, FullPath);
        List.SetRootLength(found, static_cast<int>(scan_root_.size()));
        SetEntryStats(header, Rec.Size, Rec.Size, new_date, Rec.Attr);
        return;
    }
    if (differs) {
        bool replace = false;
        if (OnReplaceFile) {
            // The dates at the precision the archive holds.
            auto when = [&](int64_t seconds, uint32_t dos) {
                // A DOS time holds only even seconds, so the odd second is added back as a
                // fraction of a day: a file saved at 13:05:07 shows as 13:05:06 plus 1/86400.
                return DosDateTimeToDateTime(dos) + (old_seconds ? static_cast<double>(seconds & 1) / 86400.0 : 0.0);
            };
            const double old_when = old_seconds ? when(*old_seconds, FileTimeToDos(*old_seconds)) : when(0, old_date);
            OnReplaceFile(*this, entry_name_, FullPath, old_when, when(Rec.MTime, new_date), old_size, new_size,
                          static_cast<int>(old_attr), static_cast<int>(Rec.Attr), replace);
        } else {
            ReportError(entry_name_, "OnReplaceFile", "0", E_REQUIREDEVENT);
        }
        if (replace) {
            // The old entry goes only once the new one is written.
            const int added = List.Count();
            info.Status = esDeleted;
            AddNewEntry(FullPath, List, Rec);
            // The replacement is noted only when an entry was appended.
            if (List.Count() > added) {
                NoteReplaced(added, found, List);
                List.EntryInfo(found).Replaced = true;
            }
            return;
        }
    }
    // An unchanged file, or a replacement the handler declined, comes here: the old entry is
    // offered a new name, and when none is given it stays as it is and the file is not added.
    list_modified_ = true;
    const std::string renamed = AskNewName(found, List);
    if (renamed.empty()) {
        List.EntryInfo(found).Status = esKeep;
        return;
    }
    // The old entry takes its new name only with its successor: the renamed
    // copy and the new version go at the end of the list, side by side, and
    // the entry leaves its place. When the new version cannot be stored, the
    // entry is put back under its own name in the successor's place.
    const int added = List.Count();
    TCompFileInfo copy = List.EntryInfo(found);
    copy.Status = esNewName;
    const TCompHeaderObj::Header image = header;  // (the list may move as it grows)
    // The renamed copy gets a root length of 0; when it cannot be appended, the old entry keeps
    // its undecided status.
    if (!List.AddEntry(copy, renamed, TCompHeaderObj::kHeaderSize, 0, image.data())) return;
    AddNewEntry(FullPath, List, Rec);
    // No new version was appended: the renamed copy is dropped, not counted as a deletion, and the
    // old entry is kept.
    if (List.Count() < added + 2) {
        List.EntryInfo(added).Status = esDeleted;
        List.EntryInfo(added).Replaced = true;
        List.EntryInfo(found).Status = esKeep;
        return;
    }
    // The successor at added+1 remembers both the old entry and its renamed copy at added.
    NoteReplaced(added + 1, found, List);
    replaced_[added + 1].renamed = added;
    List.EntryInfo(found).Status = esDeleted;
    List.EntryInfo(found).Replaced = true;
}


THandleStream32& TCompBase::OpenSource(const std::string& Path, std::optional<TFileStream32>& Named,
                                       std::optional<THandleStream32>& Given) {
    // A SourceHandle callback supplies the stream, rewound to its start; otherwise the file is
    // opened by path. The stream lives in whichever optional the caller passed, so it lasts as
    // long as that optional.
    if (SourceHandle) {
        Given.emplace(SourceHandle(Path));
        if (Given->Handle() >= 0) Given->SetPosition(0);
        return *Given;
    }
    Named.emplace(Path, 0x20);
    return *Named;
}

// Standard CRC-32 of the whole file: the register starts at all ones and is inverted at the end. A
// file that cannot be opened or read gives no value.
std::optional<uint32_t> TCompBase::FileCrc(const std::string& Path) {
    std::optional<TFileStream32> named;
    std::optional<THandleStream32> given;
    THandleStream32& source = OpenSource(Path, named, given);
    if (source.Handle() < 0) return std::nullopt;
    // Read in 256 KiB blocks; a read returning 0 ends the file.
    std::vector<char> buffer(256 * 1024);
    uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        const int64_t n = source.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        Crc32Update(buffer.data(), static_cast<std::size_t>(n), crc);
    }
    // A supplied handle is rewound so the next reader starts at the beginning.
    if (given) given->SetPosition(0);
    return crc ^ 0xFFFFFFFFu;
}

// Returns the modification time of the first extended-timestamp block with its flag set; a block
// claiming more bytes than remain stops the search.
std::optional<int64_t> ExtendedModifyTime(const std::string& Extra) {
    // Blocks of id, size and data; the extended timestamp (0x5455) starts with
    // its flags, whose bit 0 says the modification time (UTC seconds) follows.
    for (std::size_t at = 0; at + 4 <= Extra.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(Extra.data() + at);
        const std::size_t size = core::get_le16(p + 2);
        if (at + 4 + size > Extra.size()) break;
        if (core::get_le16(p) == 0x5455 && size >= 5 && (p[4] & 1) != 0)
            return static_cast<int64_t>(static_cast<int32_t>(core::get_le32(p + 5)));
        at += 4 + size;
    }
    return std::nullopt;
}

// sdRelative with path arguments puts the argument's name prefix before the stored name.
void TCompBase::SetEntryFileName(const std::string& FullPath) {
    entry_name_ = StoredFileName(FullPath, scan_root_);
    if (PathArguments && StoredDirNames == sdRelative) entry_name_ = name_prefix_ + entry_name_;
}

TStreamProgress TCompBase::FileProgress() {
    // Without OnProgress no stream callback is made at all.
    if (!OnProgress) return {};
    return [this](TStream32& s) {
        ReportProgress(static_cast<double>(s.GetPosition()), file_size_, archive_total_);
    };
}

// Gives the stream pointers to this pass's bytes-left counter and cancel flag, so both must
// outlive the stream.
TStreamContext TCompBase::Context(bool Encrypt, TZipCipher* Cipher) {
    TStreamContext c;
    c.Encrypt = Encrypt;
    c.BytesLeft = &bytes_left_;
    c.CancelFlag = &cancel_;
    c.Cipher = Cipher;
    return c;
}

// Writes one new entry at the end of Stream and sets Ok when its data was written; OnBegin may
// skip it, which leaves Ok false, and ProcessList then restores or drops the entry.
void TCompBase::CompressEntry(TStream32& Stream, int Index, bool& Ok, TCompHeaderObj& List) {
    Ok = false;
    TCompFileInfo& info = List.EntryInfo(Index);
    entry_name_ = List.Name(Index);
    // The list holds the full path here, and its first RootLength characters are the scan root it
    // was found under.
    scan_root_ = entry_name_.substr(0, static_cast<std::size_t>(List.RootLength(Index)));
    name_prefix_ = info.NamePrefix;
    bool extract = true;
    if (OnBegin) OnBegin(*this, entry_name_, file_number_, extract);
    // A copy, since SetEntryFileName overwrites entry_name_ with the stored name.
    const std::string full = entry_name_;
    SetEntryFileName(full);
    // Only the file part of the handler's answer is used, joined to the entry's folder; a name
    // another entry holds is asked about again, and an empty answer or an unchanged one keeps the
    // name.
    if (extract && info.Status != esNewName && OnStoredNameChange) {
        for (;;) {
            std::string answer = entry_name_;
            OnStoredNameChange(*this, entry_name_, answer);
            const std::string file_part = NameOf(PathArguments ? answer : NormalizeSeparators(answer));
            if (file_part.empty() || answer == entry_name_) break;
            const std::string candidate = FolderOf(entry_name_) + file_part;
            if (List.IndexOfName(candidate, MatchCase) >= 0 && candidate != entry_name_) continue;
            entry_name_ = candidate;
            info.Status = esNewName;
            break;
        }
    }
    if (!extract) return;
    // The entry starts at the current end of the output.
    info.Offset = Stream.GetSize();
    entry_written_ = false;
    try {
        Ok = WriteEntryData(Stream, Index, List);
    } catch (...) {
        // DoEnd runs whether the write succeeds, fails or throws.
        DoEnd();
        throw;
    }
    entry_written_ = Ok;
    DoEnd();
}

}  // namespace archive
