/*
 * Checks the folder that will hold an archive before anything is written to it. It resolves the
 * folder and its mount, then loops on presence, write protection and the volume query, and each
 * time one of these fails it calls the user's handler or shows a retry box. On success, the
 * TDiskManager fields hold the state of that volume: drive, label, span number, serial, space,
 * file-system flags, and drive and media type. On failure, ReportError (if set) gets an error code
 * and false is returned. CheckArchiveDrive installs the three handlers and derives the folder from
 * the archive's file name before calling CheckDrive.
 */
#include "archive/arcDiskManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive/arcErrors.h"
#include "archive/arcRegister.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/LocalTime.h"
#include "platform/os/Volumes.h"

namespace {

constexpr int kNotAccessible = archive::E_NOTACCESSIBLE;
constexpr int kWriteProtected = archive::E_WRITEPROTECTED;
constexpr int kUserCanceled = archive::E_USERCANCEL;

std::string folder_of_name(const std::string& FileName) {
    // The archive's own folder; a bare name lies in the current folder.
    std::string name = FileName;
    for (char& c : name)
        if (c == '\\') c = '/';
    // Backslashes were turned into slashes, so both separators count: "a\\b.zip" gives "a",
    // "/x.zip" gives "/" and "x.zip" gives ".".
    std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// The write-protection probe: the mount or the super block is read-only, or a
// file cannot be made (or removed again) in the archive's folder because the
// file system refuses writes. A probe that was made but cannot be removed for
// another reason (a folder that takes new files but keeps them, EPERM) is
// no write protection: `stuck` is then the probe, which stays, and its
// reason.
bool write_protected(const os::MountEntry& mount, const os::Space& space, const std::string& folder,
                     os::Probe& stuck) {
    // Cleared first, so the caller sees an empty path unless this call's probe was left behind.
    stuck = {};
    if (mount.read_only || space.read_only) return true;
    const os::Probe probe = os::probe_create(folder, archive::kTempFilePrefix);
    // A create failure other than EROFS, such as a missing permission, counts as no write
    // protection and leaves stuck empty.
    if (probe.create_error != 0) return probe.create_error == EROFS;
    // A removed probe gives false; an EROFS removal failure gives true.
    if (probe.removed || probe.remove_error == EROFS) return !probe.removed;
    stuck = probe;
    return false;
}

// Maps an exact device size in bytes to an index for DriveTypeNameOf: 1474560 gives 7, "3½
// Floppy"; any unlisted size gives 0.
std::uint8_t floppy_medium(std::int64_t bytes) {
    switch (bytes) {
    case 737280: case 1474560: case 2949120: return 7; // 720 KB, 1.44 MB, 2.88 MB
    case 368640: case 1228800: return 8;               // 360 KB, 1.2 MB
    default: return 0;
    }
}

} // namespace

namespace archive {

std::string DriveTypeNameOf(unsigned Index) {
    static const char* const names[] = {"Unknown", "None", "Floppy", "Fixed", "Network",
                                        "CD-ROM", "RAM", "3\u00bd Floppy", "5\u00bc Floppy"};
    // Any index from 9 up falls back to "Unknown".
    return Index < 9 ? names[Index] : names[0];
}

// Accepts the text after the last marker only if it is 1 to 5 decimal digits no greater than
// 65535: "PKBACK# 007" gives 7, while "PKBACK# 70000" or "PKBACK# 7a" give 0, which stands for no
// span number.
std::uint16_t SpanNumberFromLabel(const std::string& Label) {
    static const std::string marker = "PKBACK# ";
    std::size_t at = Label.rfind(marker);
    if (at == std::string::npos) return 0;
    std::string last = Label.substr(at + marker.size());
    if (last.empty() || last.size() > 5) return 0;
    for (char c : last)
        if (c < '0' || c > '9') return 0;
    unsigned long n = std::strtoul(last.c_str(), nullptr, 10);
    return n > 0xFFFF ? 0 : static_cast<std::uint16_t>(n);
}

// Which picks created, modified or accessed. The UTC time is packed in MS-DOS form: the date
// (years since 1980, month, day) goes in the high 16 bits and the time (hours, minutes, halved
// seconds) in the low 16. So 1980-01-01 00:00:00 gives 0x00210000; any failure gives -1.
std::int32_t FileDosDateTime(int Handle, int Which) {
    static constexpr os::FileTime kTimes[] = {os::FileTime::created, os::FileTime::modified, os::FileTime::accessed};
    if (Which < 0 || Which > 2) return -1;
    const auto secs = os::handle_time(Handle, kTimes[Which]);
    if (!secs) return -1;
    const auto utc = os::utc_time_of(*secs);
    if (!utc) return -1;
    const std::tm& tm = *utc;
    int year = tm.tm_year + 1900;
    // The year field has seven bits, so 1980 plus 127 is the last year it holds.
    if (year < 1980 || year > 2107) return -1;
    std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return static_cast<std::int32_t>((date << 16) | time);
}

int AskMessageBox(const std::string& Text, unsigned Flags) {
    const unsigned buttons = Flags & 0x0F;
    // The low four bits of Flags pick the buttons; yes/no boxes get No as the unattended answer,
    // all others Cancel.
    const int unattended = buttons == core::MB_YESNO || buttons == core::MB_YESNOCANCEL ? ID_NO : ID_CANCEL;
    return core::host().MessageBox({Text, "", Flags, unattended});
}

bool TDiskManager::CheckDrive(const std::string& folder_in) {
    try {
        Folder = os::existing_folder_of(folder_in);
        // The lambda reads Drive when it runs, so each report names the latest mount point found.
        auto report = [this](int code) {
            if (ReportError) ReportError(Drive, "0", "0", code);
        };
        auto mount = os::mount_of(Folder);
        Drive = mount ? mount->mount_point : Folder;

        // Presence: the file system answers a statvfs.
        std::optional<os::Space> space;
        // Each retry resolves Folder again from folder_in, since the handler may have had another
        // disk inserted.
        while (!(space = os::space_of(Folder))) {
            if (!OnDiskInDrvErr) {
                report(kNotAccessible);
                return false;
            }
            // abort starts true, so a handler that leaves it alone cancels the check.
            bool abort = true;
            OnDiskInDrvErr(this, abort);
            if (abort) {
                report(kUserCanceled);
                return false;
            }
            Folder = os::existing_folder_of(folder_in);
        }

        // Write protection, before the volume query.
        os::Probe stuck;
        // Without a mount entry a default MountEntry is passed, so only the statvfs read-only flag
        // and the probe decide.
        while (write_protected(mount ? *mount : os::MountEntry{}, *space, Folder, stuck)) {
            if (!OnDiskWriteProtectErr) {
                report(kWriteProtected);
                return false;
            }
            bool abort = true;
            OnDiskWriteProtectErr(this, abort);
            if (abort) {
                report(kUserCanceled);
                return false;
            }
            // Mount and space are read again so the next probe sees the medium the handler
            // offered; a file system that no longer answers ends the check.
            mount = os::mount_of(Folder);
            space = os::space_of(Folder);
            if (!space) {
                report(kNotAccessible);
                return false;
            }
        }
        // A probe file that could not be removed fails the check with E_WRITE, naming that file.
        if (!stuck.path.empty()) {
            if (ReportError)
                ReportError(stuck.path,
                            "Cannot remove file \"" + stuck.path + "\". " + SysErrorMessage(stuck.remove_error), "0",
                            archive::E_WRITE);
            return false;
        }

        // Volume query.
        std::optional<os::VolumeInfo> vol;
        // Retries only while the user answers Retry; any other answer reports not accessible.
        while (!(vol = os::volume_of(Folder))) {
            std::string drive = Drive.empty() || Drive.back() != '/' ? Drive + "/" : Drive;
            std::string text = drive + archive::ErrorText(kNotAccessible) + "\r\n\r\n" + os::no_volume_text();
            if (archive::AskMessageBox(text, archive::MB_RETRYCANCEL_ERROR) != archive::ID_RETRY) {
                report(kNotAccessible);
                return false;
            }
        }
        Drive = vol->mount.mount_point;

        // Every volume gets the Unicode flag. The case-sensitive flag is added unless the type is
        // in the list, case-preserving unless it is "msdos", and read-only if either the mount or
        // statvfs says so. So "vfat" ends with Unicode and case-preserved only.
        std::uint32_t flags = FS_UNICODE_STORED_ON_DISK;
        const std::string& fst = vol->mount.fs_type;
        bool fat_like = fst == "vfat" || fst == "msdos" || fst == "exfat" || fst == "ntfs" ||
                        fst == "ntfs3" || fst == "iso9660" || fst == "udf" || fst == "cifs" ||
                        fst == "smb3";
        if (!fat_like) flags |= FS_CASE_SENSITIVE;
        if (fst != "msdos") flags |= FS_CASE_IS_PRESERVED;
        if (vol->mount.read_only || space->read_only) flags |= FS_READ_ONLY_VOLUME;

        VolumeInfo.Serial = vol->serial;
        VolumeInfo.MaxComponentLength = space->max_name_length;
        VolumeInfo.FileSystemFlags = flags;
        VolumeInfo.Label = vol->label;
        VolumeInfo.FileSystemName = fst;

        VolumeLabel = vol->label;
        SpanNumber = archive::SpanNumberFromLabel(VolumeLabel);
        VolumeSerial = vol->serial;
        char hex[9];
        // Eight upper-case hex digits: serial 0x1A2B gives "00001A2B".
        std::snprintf(hex, sizeof hex, "%08X", VolumeSerial);
        SerialHex = hex;
        MaxComponentLength = space->max_name_length;
        FileSystemName = fst;

        DriveType = static_cast<std::uint8_t>(vol->type);
        // The volume fields above are already set when NoRoot fails the check.
        if (vol->type == os::DriveType::NoRoot) {
            report(kNotAccessible);
            return false;
        }
        FreeSpace = space->free;
        TotalSpace = space->total;
        DriveTypeName = archive::DriveTypeNameOf(DriveType);
        MediaType = 0;
        // A removable device of an unlisted size keeps MediaType 0 and so the name "Unknown".
        if (vol->type == os::DriveType::Removable) {
            MediaType = floppy_medium(vol->device_bytes);
            DriveTypeName = archive::DriveTypeNameOf(MediaType);
        }
        FileSystemFlags = flags;
        return true;
    } catch (...) {
        return false;
    }
}

bool CheckArchiveDrive(TDiskManager& Checker, const std::string& FileName, TOnDiskError OnDiskInDrvErr,
                       TOnDiskError OnDiskWriteProtectErr, TReportError ReportError) {
    try {
        // The checker's handlers are replaced on every call; an empty function makes that failure
        // final instead of retried.
        Checker.OnDiskInDrvErr = std::move(OnDiskInDrvErr);
        Checker.OnDiskWriteProtectErr = std::move(OnDiskWriteProtectErr);
        Checker.ReportError = std::move(ReportError);
        return Checker.CheckDrive(folder_of_name(FileName));
    } catch (...) {
        return false;
    }
}

} // namespace archive
