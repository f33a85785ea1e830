// libFuzzer target over the ZIP reader as the passes that open an existing
// archive use it: the bytes, stored as the archive, are listed (the read
// pass), have entries deleted, get a file added or refreshed, or have their
// comments read (and, with bit 4, the archive comment changed). Any archive,
// however damaged, must end in a result or in one of the archive errors
// through OnError, never a crash, a hang, a runaway allocation or an
// exception out of the pass.
//
// The reader is not judged by itself: a walk of the end record and central
// directory that shares no code with it (DirectoryWalk.h) must find what it
// lists, before the pass and after it; a directory that walk cannot read
// may be listed only with a word (a rebuild from the local headers said
// with E_REBUILT, or a refusal), and a pass never writes one.
//
// And what the tool promises of an update (RewriteCheck.h): a pass that
// reports an error leaves the file byte for byte; a pass that writes leaves
// an archive that reads back without a word, listing every entry it did not
// name with the name, CRC, sizes, method, encryption, attributes, time, extra
// field and comment the old archive listed (and nothing else it did not
// name), each one's local bytes still in the file; an entry a rebuilt
// directory kept still has the mode its damaged record gave it; and the pass
// did what it was asked: a delete left no entry its mask matches, an add or
// refresh stored the file's bytes, a comment change wrote the comment.
//
// The first byte picks the pass (low two bits: list, delete, compress,
// comments) and how it runs (bit 2: in memory rather than in a temporary
// file; bit 3: with a password; bit 4: refresh rather than add, or a new
// archive comment; bit 5: delete every entry rather than those named "*a*").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/arcZip.h"
#include "archive/fuzz/DirectoryWalk.h"
#include "archive/fuzz/RewriteCheck.h"
#include "platform/core/Streams.h"
#include "platform/os/Files.h"

using namespace archive;

namespace {

struct Files {
    std::string archive = os::create_temp_file("zip_fuzz_");
    std::string source = os::create_temp_file("zip_fuzz_add_");
    const std::string text = "a file to add, a file to add, a file to add\n";
    Files() { TFileStream(source, fmCreate).WriteBuffer(text.data(), int64_t(text.size())); }
    // The name the added file is stored under: its path, without the "/"
    // in front.
    std::string stored() const { return source.substr(source.find_first_not_of('/')); }
};

void run_pass(TZip& zip, TSwitch pass) {
    zip.Switch = pass;
    zip.OnRead = [&zip](TZipCommon&, int64_t, int) {
        const TEntryReport& e = zip.EntryReport();
        (void)e.FileName.size();
        (void)e.MethodName.size();
    };
    zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t, uint32_t,
                           int, int, bool& replace) { replace = true; };
    zip.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string&, bool& rename) { rename = false; };
    (void)zip.Compress();
}

// Reads the comments; with Change, sets the archive comment to what it was
// and " changed" after it. Answers the comment set ("" without Change).
std::string comments(TZip& zip, bool change) {
    const int count = zip.OpenArchiveDirectory();
    std::string text;
    int length = 0;
    zip.GetArchiveComment(text, length);
    for (int n = 0; n < count; ++n) {
        std::string name, comment;
        zip.GetFileComment(n, name, length, comment);
    }
    if (!change) return {};
    zip.SetArchiveComment(text + " changed");
    zip.SaveDirectoryChanges();
    return text + " changed";
}

namespace walk = archive::directory_walk;

// The reader's listing of Bytes, held against the walk that shares no code
// with it: listed without a word, the directory must be one the walk reads,
// and say the same. "" when it holds.
std::string reader_agrees(const walk::Directory& Walked, const std::optional<std::vector<rewrite_check::Listed>>& Listing,
                          const std::vector<int>& Codes) {
    if (!Listing || !Codes.empty() || Walked.scrambled) return {};
    if (!Walked.parsed) return "the reader lists a directory that does not parse without a word";
    return rewrite_check::AgreesWithWalk(Walked, *Listing);
}

// After a pass that wrote: each entry whose record in the old directory
// could be read only in part (a damaged directory, rebuilt) and that the new
// archive keeps (the same name, flags, method, CRC and sizes) still has the
// system it was made on and the attributes (its mode) that record gave it,
// where nothing else could have given it others: the record names a local
// header that a walk from the first byte reaches, saying what it says, and
// no other record in the old directory names that header.
std::string modes_kept(const std::string& Old, const walk::Directory& Before, const walk::Directory& After,
                       const rewrite_check::Named& IsNamed) {
    if (Before.parsed || Before.scrambled || Before.records.empty()) return {};
    // The entries end where the directory begins, as the rebuild finds them.
    const walk::LocalRun run = walk::WalkLocalHeaders(Old);
    if (run.stops != Before.begins || Old.compare(run.stops, 4, "PK\1\2") != 0) return {};
    for (const walk::Record& r : Before.records) {
        if (IsNamed(r.name) ||
            std::find(run.headers.begin(), run.headers.end(), r.offset) == run.headers.end())
            continue;
        const std::size_t local = r.offset;
        if (Old.compare(local + 30, walk::le16(Old, local + 26), r.name) != 0 || walk::le16(Old, local + 6) != r.flags ||
            walk::le16(Old, local + 8) != r.method || walk::le32(Old, local + 14) != r.crc ||
            walk::le32(Old, local + 18) != r.packed || walk::le32(Old, local + 22) != r.size)
            continue;
        // The only record in the old directory's bytes that names this header.
        int naming = 0;
        for (std::size_t at = Before.begins; at + 46 <= Before.ends; ++at)
            if (Old.compare(at, 4, "PK\1\2") == 0 && walk::le32(Old, at + 42) == r.offset) ++naming;
        if (naming != 1) continue;
        for (const walk::Record& n : After.records) {
            if (n.name != r.name || n.flags != r.flags || n.method != r.method || n.crc != r.crc || n.packed != r.packed ||
                n.size != r.size)
                continue;
            if (n.made_by != r.made_by || n.internal != r.internal || n.external != r.external)
                return "the rebuilt directory lost what the damaged record of " + r.name + " gave it (its mode)";
        }
    }
    return {};
}

}  // namespace

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Files files;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    const std::string old(reinterpret_cast<const char*>(data + 1), size - 1);
    TFileStream(files.archive, fmCreate).WriteBuffer(old.data(), int64_t(old.size()));
    std::vector<int> before_codes;
    const auto before = rewrite_check::List(files.archive, &before_codes);
    const walk::Directory old_walk = walk::Walk(old);
    if (!reader_agrees(old_walk, before, before_codes).empty()) __builtin_trap();

    TZip zip;
    zip.SetArcType(atZip);
    zip.MatchCase = true;
    zip.DefaultExt.clear();
    zip.Threads = 1;
    zip.SetArchiveFile(files.archive);
    bool reported = false;
    zip.OnError = [&reported](TZipCommon&, const std::string&, const std::string&, const std::string&, int code) {
        // A rebuilt directory is said, and the pass goes on.
        if (code != E_REBUILT) reported = true;
    };
    if (how & 4) zip.CompressionMethod = cmInMemory;
    if (how & 8) zip.Password = "secret";
    std::string comment_set;
    switch (how & 3) {
        case 0:
            run_pass(zip, swRead);
            break;
        case 1:
            zip.FileSpec.Add(how & 32 ? "*" : "*a*");
            run_pass(zip, swDelete);
            break;
        case 2:
            zip.PathArguments = true;
            zip.FileSpec.Add(files.source);
            run_pass(zip, how & 16 ? swRefresh : swAdd);
            break;
        default:
            comment_set = comments(zip, how & 16);
            break;
    }

    const std::string now = os::read_file(files.archive);
    if (now == old) return 0;
    if (reported) __builtin_trap();  // a refused update changed the archive
    // What the pass names: the entries a delete matches, the added file.
    rewrite_check::Named named = [](const std::string&) { return false; };
    std::size_t before_directory = old.size();
    if ((how & 3) == 1) {
        named = [how](const std::string& name) { return (how & 32) || name.find('a') != std::string::npos; };
        // A deleted entry's central record goes, with whatever it holds.
        const std::size_t central = old.find("PK\1\2");
        if (central != std::string::npos) before_directory = central;
    } else if ((how & 3) == 2) {
        named = [](const std::string& name) { return name.find("zip_fuzz_add_") != std::string::npos; };
    }
    // What was written reads back without a word, by the reader and by the
    // walk alike.
    std::vector<int> after_codes;
    const auto after = rewrite_check::List(files.archive, &after_codes);
    if (!after || !after_codes.empty()) __builtin_trap();
    const walk::Directory new_walk = walk::Walk(now);
    if (!new_walk.scrambled && !new_walk.parsed) __builtin_trap();
    if (!reader_agrees(new_walk, after, after_codes).empty()) __builtin_trap();
    const std::string broken = rewrite_check::Check(old, now, before, after, named, before_directory);
    if (!broken.empty()) __builtin_trap();  // an entry the pass did not name was lost or changed
    if (!modes_kept(old, old_walk, new_walk, named).empty()) __builtin_trap();

    // The pass did its job.
    if ((how & 3) == 1) {
        for (const auto& e : *after)
            if (named(e.name)) __builtin_trap();  // a delete left an entry its mask matches
    } else if ((how & 3) == 2 && !new_walk.scrambled) {
        bool stored = false;
        for (std::size_t i = 0; i < after->size() && !stored; ++i) {
            if ((*after)[i].name != files.stored()) continue;
            const walk::Record& r = new_walk.records[i];
            const auto bytes = walk::EntryBytes(now, r);
            stored = r.size == files.text.size() && r.crc == walk::Crc32(files.text) &&
                     ((r.flags & 1) || bytes == files.text);
        }
        if (!stored) __builtin_trap();  // the file added is not in the archive as it is
    } else if ((how & 3) == 3 && !new_walk.scrambled && new_walk.comment != comment_set) {
        __builtin_trap();  // the comment set is not the archive's
    }
    return 0;
}
