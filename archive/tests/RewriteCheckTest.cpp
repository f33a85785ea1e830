// The check the ZIP fuzz program makes of every pass that rewrites an
// archive (archive/fuzz/RewriteCheck.h): a good rewrite passes, and rewrites
// that keep every entry's local bytes in the file but break the directory
// (an entry's central record left out, an entry given another's offset and
// size, every entry's mode and extra field dropped) are caught. And the walk
// of the directory it holds the reader against (archive/fuzz/DirectoryWalk.h)
// reads what zip, python and archive-tool write as the reader lists it, and
// no directory whose record lengths are damaged.

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "archive/fuzz/DirectoryWalk.h"
#include "archive/fuzz/RewriteCheck.h"
#include "TestUtil.h"

using namespace archive_test;
namespace check = archive::rewrite_check;

namespace {

std::string shell_arg(const std::string& s) { return "'" + s + "'"; }

void set16(std::string& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void set32(std::string& b, std::size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

// An archive without a comment taken apart into its entries' bytes, its
// central records and its end record, and put together again.
struct ArchiveParts {
    std::string entries;               // everything before the directory
    std::vector<std::string> records;  // the central records, whole
    explicit ArchiveParts(const std::string& zip) {
        const std::size_t end = zip.size() - 22;
        const std::size_t cd = u32(zip, end + 16);
        entries = zip.substr(0, cd);
        for (std::size_t at = cd; at < end;) {
            const std::size_t length = 46 + u16(zip, at + 28) + u16(zip, at + 30) + u16(zip, at + 32);
            records.push_back(zip.substr(at, length));
            at += length;
        }
    }
    std::string Join() const {
        std::string directory;
        for (const auto& r : records) directory += r;
        std::string end(22, '\0');
        end.replace(0, 4, "PK\5\6");
        set16(end, 8, static_cast<uint32_t>(records.size()));
        set16(end, 10, static_cast<uint32_t>(records.size()));
        set32(end, 12, static_cast<uint32_t>(directory.size()));
        set32(end, 16, static_cast<uint32_t>(entries.size()));
        return entries + directory + end;
    }
};

}  // namespace

TEST(RewriteCheck, CatchesRewritesThatKeepTheLocalBytesButBreakTheDirectory) {
    ScratchDir d;
    write_file(d / "src/one.txt", text_bytes(3000, 1));
    write_file(d / "src/two.txt", text_bytes(2000, 2));
    write_file(d / "src/three.txt", "three\n");
    write_file(d / "new.txt", "new\n");
    // zip records a Unix mode and extra fields (times, owner) for each entry.
    ASSERT_EQ(run("cd " + shell_arg(d / "src") + " && zip -q " + shell_arg(d / "old.zip") + " one.txt two.txt three.txt").status, 0);
    const std::string old = read_file(d / "old.zip");
    const auto before = check::List(d / "old.zip");
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->size(), 3u);
    ASSERT_NE((*before)[1].extra, "");
    ASSERT_NE((*before)[1].external >> 16, 0u);

    const auto check_rewrite = [&](const std::string& bytes, const check::Named& named) {
        write_file(d / "new.zip", bytes);
        return check::Check(old, bytes, before, check::List(d / "new.zip"), named, old.size());
    };

    // An update by archive-tool that adds a file keeps every promise.
    ASSERT_EQ(run("cp " + shell_arg(d / "old.zip") + " " + shell_arg(d / "good.zip") + " && cd " + shell_arg(d.path()) + " && " + tool() +
                  " compress good.zip new.txt")
                  .status,
              0);
    EXPECT_EQ(check_rewrite(read_file(d / "good.zip"), [](const std::string& n) { return n == "new.txt"; }), "");
    // Without naming the file added, that one is out of place.
    EXPECT_EQ(check_rewrite(read_file(d / "good.zip"), [](const std::string&) { return false; }),
              "new.txt is listed but was not there");

    const struct {
        const char* what;
        std::function<void(ArchiveParts&)> break_it;
    } broken[] = {
        {"an entry's central record left out", [](ArchiveParts& p) { p.records.erase(p.records.begin() + 1); }},
        {"an entry given another's offset and size",
         [](ArchiveParts& p) {
             set32(p.records[1], 42, u32(p.records[0], 42));
             set32(p.records[1], 20, u32(p.records[0], 20));
         }},
        {"every entry's mode and extra field dropped",
         [](ArchiveParts& p) {
             for (std::string& r : p.records) {
                 const std::size_t name = u16(r, 28), extra = u16(r, 30);
                 r.erase(46 + name, extra);
                 set16(r, 30, 0);
                 set32(r, 38, u32(r, 38) & 0xFFFF);
             }
         }},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        ArchiveParts parts(old);
        b.break_it(parts);
        const std::string bytes = parts.Join();
        const check::Named nothing = [](const std::string&) { return false; };
        // Every entry's local bytes are still in the file ...
        for (const auto& [at, end] : check::LocalEntries(old, old.size(), nothing))
            EXPECT_NE(bytes.find(old.substr(at, end - at)), std::string::npos);
        // ... and yet the rewrite is caught.
        EXPECT_NE(check_rewrite(bytes, nothing), "");
    }
}

TEST(RewriteCheck, TheDirectoryWalkReadsWhatTheReaderListsAndNoDamagedDirectory) {
    namespace walk = archive::directory_walk;
    ScratchDir d;
    write_file(d / "src/one.txt", text_bytes(3000, 1));
    write_file(d / "src/run.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((d / "src/run.sh").c_str(), 0755), 0);
    const std::string in_src = "cd " + shell_arg(d / "src") + " && ";
    ASSERT_EQ(run(in_src + "zip -q ../zip.zip one.txt run.sh && printf 'about it' | zip -q -z ../zip.zip").status, 0);
    ASSERT_EQ(run(in_src + tool() + " compress --password pw ../tool.zip one.txt run.sh").status, 0);
    ASSERT_EQ(run(in_src + "python3 -c \"import zipfile; z = zipfile.ZipFile('../py.zip', 'w', zipfile.ZIP_DEFLATED); "
                  "z.write('one.txt'); z.writestr('empty/', ''); z.close()\"")
                  .status,
              0);
    for (const char* name : {"zip.zip", "tool.zip", "py.zip"}) {
        SCOPED_TRACE(name);
        const std::string bytes = read_file(d / name);
        const walk::Directory walked = walk::Walk(bytes);
        ASSERT_TRUE(walked.parsed);
        const auto listed = check::List(d / name);
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(check::AgreesWithWalk(walked, *listed), "");
        // A listing that gave another mode or time would be caught.
        for (auto change : {+[](check::Listed& e) { e.external ^= 0100u << 16; }, +[](check::Listed& e) { e.dos_time += 1; }}) {
            auto other = *listed;
            change(other.back());
            EXPECT_NE(check::AgreesWithWalk(walked, other), "");
        }
    }
    // The second record's comment length and disk number 0xFFFF: the walk
    // reads no directory, and the part of the record it could read keeps
    // its mode.
    std::string damaged = read_file(d / "zip.zip");
    const walk::Directory intact = walk::Walk(damaged);
    ASSERT_EQ(intact.records.size(), 2u);
    for (std::size_t at = intact.records[1].at + 32; at < intact.records[1].at + 36; ++at) damaged[at] = '\xFF';
    const walk::Directory broken = walk::Walk(damaged);
    EXPECT_FALSE(broken.parsed);
    ASSERT_EQ(broken.records.size(), 2u);
    EXPECT_FALSE(broken.records[1].whole);
    EXPECT_EQ(broken.records[1].name, "run.sh");
    EXPECT_EQ(broken.records[1].external >> 16, 0100755u);
}
