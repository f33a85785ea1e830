// The check the ZIP fuzz program makes of every pass that rewrites an
// archive (archive/fuzz/RewriteCheck.h): a good rewrite passes, and rewrites
// that keep every entry's local bytes in the file but break the directory
// (an entry's central record left out, an entry given another's offset and
// size, every entry's mode and extra field dropped) are caught.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
