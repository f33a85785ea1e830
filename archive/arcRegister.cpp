#include "archive/arcRegister.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "archive/arcGbls.h"
#include "platform/os/Files.h"
#include "platform/os/ReplacingFile.h"

namespace archive {

namespace {

os::ReplacingFile::Links links_of(const TTempArchiveHooks& Hooks) {
    return Hooks.TargetInItsFolder ? os::ReplacingFile::Links::refuse : os::ReplacingFile::Links::follow;
}

std::string target_folder(const std::string& Target) {
    const std::string dir = ExtractFilePath(Target);
    return dir.empty() ? std::string("./") : dir;
}

// The failure to make Target, with the system's reason, as the replacing
// writer words it.
EFOpenError cannot_create(const std::string& Target, int Error) {
    return EFOpenError(Format("Cannot create file \"%s\". %s", {Target, SysErrorMessage(Error)}));
}

// Raises that failure when Target's folder is missing, no folder, or not
// writeable: before the archive is moved there.
void check_target_folder(const std::string& Target) {
    const std::string folder = target_folder(Target);
    const auto st = os::file_status(folder);
    int error = 0;
    if (!st) {
        error = os::read_open_error(folder);
        if (error == 0) error = ENOENT;
    } else if (!st->is_directory()) {
        error = ENOTDIR;
    } else if (!os::may_write(folder)) {
        error = errno != 0 ? errno : EACCES;
    }
    if (error != 0) throw cannot_create(Target, error);
}

// Puts the new archive in File over Target as Hooks allow: after
// CheckTarget, and never over a target that appeared during the pass.
// Raises EFOpenError with the system's reason when the target cannot be
// replaced (a full disk stays EWriteError "Disk full"); File is then dropped.
void replace_target(os::ReplacingFile& File, const TTempArchiveHooks& Hooks) {
    try {
        if (Hooks.CheckTarget) Hooks.CheckTarget();
        if (!Hooks.TargetWasMissing) {
            File.commit();
            return;
        }
        if (File.commit_if_absent()) return;
    } catch (const EWriteError&) {
        throw;
    } catch (const EFCreateError& e) {
        throw EFOpenError(e.Message());
    }
    if (Hooks.CheckTarget) Hooks.CheckTarget();
    throw cannot_create(File.target(), EEXIST);
}

// Copies Source (Size bytes from its start) into a new file beside Target
// and puts it over Target. Raises EFOpenError when the target cannot be
// replaced, EFileWriteError naming the new file when a write into it fails
// (EWriteError "Disk full" on a full disk); the new file is then gone.
void copy_beside_and_rename(TStream32& Source, int64_t Size, const std::string& Target,
                            const TTempArchiveHooks& Hooks, TStreamProgress Progress) {
    check_target_folder(Target);
    std::optional<os::ReplacingFile> file;
    try {
        file.emplace(Target, links_of(Hooks), os::ReplacingFile::Replaces::its_input);
    } catch (const EFCreateError& e) {
        throw EFOpenError(e.Message());
    }
    TStream32 out(file->stream());
    Source.SetPosition(0);
    try {
        if (Size > 0) out.CopyFrom(Source, nullptr, Size, std::move(Progress));
        // What the writer still holds goes to the file here: a write that
        // fails is a failed write, not a target that cannot be made.
        out.Seek(0, soFromEnd);
    } catch (const EWriteError& e) {
        const int error = out.LastError();
        if (e.Message() == "Disk full" || error == 0) throw;
        throw EFileWriteError(file->work_path(), error);
    }
    replace_target(*file, Hooks);
}

}  // namespace

EFileWriteError::EFileWriteError(const std::string& File, int Error)
    : EWriteError(Format("Cannot write file \"%s\". %s", {File, SysErrorMessage(Error)})), file_(File), error_(Error) {}

std::string MakeTempFileName(const std::string& Dir, std::string* Error) {
    std::string folder = Dir;
    if (folder.empty() || !DirExists(folder)) {
        folder = SystemTempDir();
        ForceDirs(folder);
    }
    try {
        return os::create_temp_file(kTempFilePrefix, folder);
    } catch (const EOSError& e) {
        if (Error) *Error = Format("Cannot create a temporary file in \"%s\". %s", {folder, SysErrorMessage(e.ErrorCode)});
        return {};
    } catch (const Exception& e) {
        if (Error) *Error = e.Message();
        return {};
    }
}

// ---- TTempFileStream ------------------------------------------------------

TTempFileStream::TTempFileStream(TTempArchiveHooks Hooks, const std::string& TempDir, const std::string& TargetName,
                                 uint16_t Mode)
    : TTempFileStream(std::move(Hooks), TargetName, Mode, [&] {
          Made made;
          made.name = Mode == fmCreate ? MakeTempFileName(TempDir, &made.error) : TargetName;
          return made;
      }()) {}

TTempFileStream::TTempFileStream(TTempArchiveHooks Hooks, const std::string& TargetName, uint16_t Mode, Made File)
    : TTempArchive(std::move(Hooks), TargetName, File.name, Mode, Mode == fmCreate),
      create_error_(std::move(File.error)) {
    IsTemp = Mode == fmCreate;
    CopyFlag = Mode;
    if (IsTemp && name_.empty()) Close();
    if (IsTemp && !name_.empty()) cleanup_.assign(name_);
}

TTempFileStream::~TTempFileStream() { Discard(); }

void TTempFileStream::Discard() {
    Close();
    if (IsTemp) os::remove_file(name_);
    cleanup_.reset();
    IsTemp = false;
}

void TTempFileStream::Commit() {
    if (!IsTemp || CopyFlag == 0 || target_.empty()) {
        Discard();
        return;
    }
    try {
        // Every byte in the file before it takes the archive's name.
        FlushWrites();
        check_target_folder(target_);
        if (hooks_.MoveBegin) hooks_.MoveBegin(*this, target_, name_);
        const int64_t size = GetSize();
        if (hooks_.SetTotals) hooks_.SetTotals(size);
        ProgressHandler = hooks_.Progress;
        std::unique_ptr<os::ReplacingFile> adopted;
        try {
            adopted = os::ReplacingFile::adopt(name_, target_, links_of(hooks_), os::ReplacingFile::Replaces::its_input);
        } catch (const EFCreateError& e) {
            throw EFOpenError(e.Message());
        }
        if (adopted) {
            IsTemp = false;  // the replacing file has it now, and removes it unless it becomes the target
            cleanup_.reset();
            replace_target(*adopted, hooks_);
            Seek(0, soFromEnd);
            if (hooks_.BytesLeft) *hooks_.BytesLeft = 0;
            DoStreamProgress(*this);
        } else {
            copy_beside_and_rename(*this, size, target_, hooks_, ProgressHandler);
        }
        if (hooks_.MoveEnd) hooks_.MoveEnd(*this);
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
}

// ---- TTempMemStream -------------------------------------------------------

TTempMemStream::TTempMemStream(TTempArchiveHooks Hooks, uint16_t Mode, const std::string& TargetName)
    : TTempArchive(std::move(Hooks), TargetName) {
    IsTemp = true;
    CopyFlag = Mode;
}

void TTempMemStream::Commit() {
    if (!IsTemp || CopyFlag == 0 || target_.empty()) return;
    check_target_folder(target_);
    if (hooks_.MoveBegin) hooks_.MoveBegin(*this, target_, std::string());
    const int64_t size = GetSize();
    if (hooks_.SetTotals) hooks_.SetTotals(size);
    copy_beside_and_rename(*this, size, target_, hooks_, hooks_.Progress);
    if (hooks_.MoveEnd) hooks_.MoveEnd(*this);
    CopyFlag = 0;
}

}  // namespace archive
