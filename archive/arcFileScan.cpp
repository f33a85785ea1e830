/*
 * Turns the scan's FileSpec lines into accepted files and hands each to the caller's callbacks.
 * Execute first tidies the lines. It then takes them one group at a time: a path argument goes to
 * ScanPath, and mask lines that share a folder are merged and compiled into TInternalMask objects
 * for ScanFolder. ScanFolder lists each folder with ListFolder, filters entries by attribute sets
 * and masks, and recurses into sub-folders. Every accepted file passes through AcceptFile, which
 * keeps FilesCount and FilesSize and skips the files that standard output or standard error write
 * to. The cancel flag is polled between groups and between folder entries.
 */
#include "archive/arcFileScan.h"

#include <algorithm>

#include "archive/arcGbls.h"
#include "platform/os/Files.h"
#include "platform/os/OpenFiles.h"

namespace archive {

namespace {

// Folds only ASCII a to z; bytes of multibyte UTF-8 names pass through unchanged.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string current_folder() { return os::current_dir(); }

}  // namespace

// Bit i of the set maps to kBits[i]: fsReadOnly gives 0x01, fsArchive 0x20 and fsCompressed 0x800.
// For example, {fsReadOnly, fsArchive} gives 0x21.
uint32_t AttrsToMask(TarcFileAttrs Attrs) {
    static constexpr uint32_t kBits[] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x800};
    uint32_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (Attrs & (1u << i)) mask |= kBits[i];
    return mask;
}

bool AttributeMatch(TarcFileAttrs Attrs, uint32_t Attr) {
    // fsZeroAttr stands for a plain word: 0 or 0x80 meets it even when no other member is set.
    if ((Attrs & (1u << fsZeroAttr)) && (Attr == 0 || Attr == 0x80)) return true;
    // fsVolumeID maps to 0 here, so it never meets a word.
    static constexpr uint32_t kBits[] = {0, 0x01, 0x02, 0x04, 0, 0x10, 0x20, 0x800};
    for (int i = 1; i < 8; ++i)
        if ((Attrs & (1u << i)) && (Attr & kBits[i])) return true;
    return false;
}

// A run of "*" collapses into a single kStar, which is pushed only just before the next literal or
// at the end. With MatchCase off, literals are stored folded so that Matches can compare them
// against folded name characters.
TInternalMask::TInternalMask(const std::string& Mask, bool MatchCase, bool WindowsDots) : match_case_(MatchCase) {
    bool skip = false;
    for (char c : Mask) {
        if (c == '*') {
            skip = true;
        } else if (c == '?') {
            if (!skip) states_.push_back({kAny, 0});
        } else {
            if (skip) states_.push_back({kStar, 0});
            states_.push_back({kLiteral, MatchCase ? c : fold(c)});
            skip = false;
        }
    }
    if (skip) states_.push_back({kStar, 0});
    // With WindowsDots, "README." records that a name without any dot gets a dot appended before
    // matching, so "README" matches.
    ends_with_dot_ = WindowsDots && !Mask.empty() && Mask.back() == '.';
}

bool TInternalMask::Matches(const std::string& Name) const {
    std::string name = Name;
    // Only names with no dot at all get the dot; "a.b" is left as it is.
    if (ends_with_dot_ && name.find('.') == std::string::npos) name += '.';
    // Two-finger glob match: on a mismatch, only the latest "*" needs to
    // take one more character.
    const std::size_t n = name.size(), m = states_.size();
    // star_j == m means no "*" has been seen yet, so a mismatch before then fails at once.
    std::size_t i = 0, j = 0, star_j = m, star_i = 0;
    while (i < n) {
        if (j < m && states_[j].kind == kStar) {
            star_j = j++;
            star_i = i;
            continue;
        }
        if (j < m && (states_[j].kind == kAny || states_[j].literal == (match_case_ ? name[i] : fold(name[i])))) {
            ++i;
            ++j;
            continue;
        }
        // Backtrack: retry the pattern just after the latest star, with that star now taking one
        // more name character. Example: "a.txt" against "*.TXT": 'A' fails against '.', so the
        // star takes 'A', and ".TXT" then matches the rest.
        if (star_j != m) {
            j = star_j + 1;
            i = ++star_i;
            continue;
        }
        return false;
    }
    while (j < m && states_[j].kind == kStar) ++j;
    // Trailing stars match the empty remainder, so "abc" matches "abc*".
    return j == m;
}

bool MatchesMask(const std::string& Name, const std::string& Mask, bool MatchCase, bool WindowsDots) {
    return TInternalMask(Mask, MatchCase, WindowsDots).Matches(Name);
}

namespace {

TSearchRec search_rec(std::string Name, const os::FileStatus& St) {
    TSearchRec r;
    r.Name = std::move(Name);
    // Ors in the directory or regular-file type bits so that WindowsAttributes can tell folders
    // (0x10) from files (0x20) by their mode.
    r.Attr = WindowsAttributes(r.Name, (St.is_directory() ? 0040000u : 0100000u) | St.mode);
    r.Size = St.is_regular() ? St.size : 0;
    r.MTime = St.mtime;
    r.Device = St.id.device;
    r.Inode = St.id.inode;
    return r;
}

}  // namespace

// A link to a regular file takes the target's status, so its size and identity are the target's.
std::vector<TSearchRec> ListFolder(const std::string& Dir, int* Error) {
    std::vector<TSearchRec> out;
    for (os::DirEntry& e : os::list_dir(Dir, Error)) {
        os::FileStatus st = e.status;
        if (st.is_link()) {
            const auto target = os::file_status(PathJoin(Dir, e.name));
            if (!target || !target->is_regular()) continue;
            st = *target;
        }
        if (!st.is_regular() && !st.is_directory()) continue;
        out.push_back(search_rec(std::move(e.name), st));
    }
    // Sorting by Name gives a fixed visiting order whatever order os::list_dir returns.
    std::sort(out.begin(), out.end(), [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
    return out;
}

TarcFileScan::TarcFileScan() = default;

void TarcFileScan::Execute() {
    // Counters and the cancel flag are reset, so each Execute is a fresh scan, even after a
    // Cancel.
    FilesCount = 0;
    FilesSize = 0;
    *cancel_ = 0;
    streams_.clear();
    // Descriptors 1 and 2 are recorded only when they are regular files; pipes and terminals
    // cannot be scanned anyway.
    for (const int stream : {1, 2})
        if (const auto st = os::handle_status(stream); st && st->is_regular())
            streams_.emplace_back(st->id.device, st->id.inode);
    for (auto it = FileSpec.begin(); it != FileSpec.end();) {
        const auto first = it->find_first_not_of(' ');
        if (first == std::string::npos) it = FileSpec.erase(it);
        else {
            // An argument is a Linux path, where a backslash is a character
            // of a name; other lines take it as a separator.
            if (!PathArguments) *it = NormalizeSeparators(*it);
            // As an argument, "." and ".." name what those folders hold.
            const std::string name = NameOf(*it);
            // "x/." becomes "x/./", an empty name, so IsPathArgument treats it as a mask over what
            // the folder holds.
            if (PathArguments && (name == "." || name == "..")) *it += '/';
            ++it;
        }
    }
    while (!FileSpec.empty() && *cancel_ == 0) {
        if (IsPathArgument(FileSpec.front())) {
            ScanPath(FileSpec.front());
            FileSpec.erase(FileSpec.begin());
            continue;
        }
        std::string folder = FolderOf(FileSpec.front());
        // A mask line without a folder part is scanned in RootDir, or in the current folder when
        // RootDir is empty.
        if (folder.empty()) folder = RootDir.empty() ? current_folder() : AppendSlash(NormalizeSeparators(RootDir));
        std::vector<std::string> names{NameOf(FileSpec.front())};
        // Gathers the later lines of the same folder into one pass. A name covered by a known mask
        // is dropped; a name that covers a known one replaces it. Example: "a.txt" then "*.txt"
        // leaves only "*.txt".
        for (std::size_t i = 1; i < FileSpec.size();) {
            if (FolderOf(FileSpec[i]) != folder || IsPathArgument(FileSpec[i])) { ++i; continue; }
            const std::string name = NameOf(FileSpec[i]);
            bool related = false;
            for (auto& known : names) {
                if (MatchesMask(name, known, MatchCase)) { related = true; break; }
                if (MatchesMask(known, name, MatchCase)) { known = name; related = true; break; }
            }
            if (!related) names.push_back(name);
            FileSpec.erase(FileSpec.begin() + static_cast<std::ptrdiff_t>(i));
        }
        std::vector<TInternalMask> masks;
        // An empty name (a "dir/" line) and "*.*" both become "*", so that files without a dot
        // also match.
        for (const auto& n : names) masks.emplace_back((n.empty() || n == "*.*") ? std::string("*") : n, MatchCase);
        // Must read FileSpec.front() before the erase below, since that is still this group's
        // first line.
        name_prefix_ = PathArguments ? ArgumentNamePrefix(FolderOf(FileSpec.front())) : std::string();
        if (OnRootDirChange) OnRootDirChange(*this, folder);
        FileSpec.erase(FileSpec.begin());
        ScanFolder(folder, masks);
    }
    if (OnFinished) OnFinished(*this, FilesCount, FilesSize);
}

bool TarcFileScan::IsPathArgument(const std::string& Line) const {
    if (!PathArguments || Line.find_first_of("*?") != std::string::npos) return false;
    // "dir/", "." and ".." keep their meaning: what the folder holds.
    const std::string name = NameOf(Line);
    return !name.empty() && name != "." && name != "..";
}

void TarcFileScan::ScanPath(const std::string& Line) {
    const std::string base = RootDir.empty() ? current_folder() : AppendSlash(NormalizeSeparators(RootDir));
    std::string parent = FolderOf(Line), root;
    if (RootAtArgumentBase && !parent.empty() && parent[0] != '/') {
        // The folder part below the base, without "." parts; one that climbs
        // with ".." keeps its own folder as the root (a link may lead away).
        std::string below, part;
        bool climbs = false;
        for (char c : parent) {
            if (c != '/') {
                part += c;
                continue;
            }
            if (part == "..") climbs = true;
            else if (!part.empty() && part != ".") below += part + "/";
            part.clear();
        }
        if (!climbs) {
            root = base;
            parent = base + below;
        }
    }
    if (parent.empty()) parent = base;
    const std::string name = NameOf(Line);
    const std::string path = PathJoin(parent, name);
    const auto st = os::file_status(path);
    // A missing path, or one that is neither a file nor a folder, yields nothing and no callback.
    if (!st || (!st->is_regular() && !st->is_directory())) return;
    name_prefix_ = ArgumentNamePrefix(FolderOf(Line));
    if (OnRootDirChange) OnRootDirChange(*this, root.empty() ? parent : root);
    if (st->is_directory()) {
        // A folder argument takes all of its contents; the folder itself is reported through
        // OnRecurseDir.
        ScanFolder(AppendSlash(path), {TInternalMask("*")});
        return;
    }
    const TSearchRec rec = search_rec(name, *st);
    if (AttributeMatch(Attributes, rec.Attr) && !AttributeMatch(AttributesEx, rec.Attr)) AcceptFile(parent, rec);
}

void TarcFileScan::AcceptFile(const std::string& Dir, const TSearchRec& Rec) {
    // A file whose device and inode match standard output or standard error is reported through
    // OnLeftOut instead of being counted.
    if (std::find(streams_.begin(), streams_.end(), std::pair{Rec.Device, Rec.Inode}) != streams_.end()) {
        if (OnLeftOut) OnLeftOut(*this, PathJoin(Dir, Rec.Name));
        return;
    }
    // A file taken is read: no output of the process may go into it.
    os::note_read_file(os::FileIdentity{Rec.Device, Rec.Inode}, PathJoin(Dir, Rec.Name));
    ++FilesCount;
    // A double keeps growing past the 32-bit range; large totals may lose exactness.
    FilesSize += static_cast<double>(Rec.Size);
    if (OnScanFile) OnScanFile(*this, Rec.Name, FilesCount, FilesSize);
    if (UpdateList && OnEntry) OnEntry(Dir, Rec, UserData);
}

void TarcFileScan::ScanFolder(const std::string& Dir, const std::vector<TInternalMask>& Masks) {
    if (OnRecurseDir) OnRecurseDir(*this, Dir);
    int error = 0;
    const std::vector<TSearchRec> listed = ListFolder(Dir, &error);
    // The error is reported, and any entries that were still listed are processed below.
    if (error != 0 && OnUnreadable) OnUnreadable(*this, RemoveSlash(Dir), error);
    for (const TSearchRec& rec : listed) {
        if (*cancel_) break;
        const bool folder = (rec.Attr & 0x10) != 0;
        if (AttributeMatch(Attributes, rec.Attr) && !AttributeMatch(AttributesEx, rec.Attr)) {
            if (folder) {
                // A folder is reported with its full path. With the default Attributes (no
                // fsDirectory), folders never reach this call.
                if (UpdateList && OnEntry) OnEntry(PathJoin(Dir, rec.Name), rec, UserData);
            } else if (std::any_of(Masks.begin(), Masks.end(), [&](const TInternalMask& m) { return m.Matches(rec.Name); })) {
                AcceptFile(Dir, rec);
            }
        }
        // Recursion does not depend on the attribute filter, only on the hidden bit, so hidden
        // folders are skipped unless IncludeHiddenDirs is set.
        if (RecurseDirs && folder && ((rec.Attr & 0x02) == 0 || IncludeHiddenDirs))
            ScanFolder(AppendSlash(PathJoin(Dir, rec.Name)), Masks);
    }
}

}  // namespace archive
