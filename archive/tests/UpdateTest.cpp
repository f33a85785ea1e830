// Passes over existing archives: kept entries copied byte for byte, the merge
// of scanned files under every switch, comments, and archives that must be
// refused and left as they were. Checked with zip, unzip, 7z and Python.

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "archive/arcGbls.h"
#include "archive/arcZip.h"
#include "RecordingZip.h"
#include "TestUtil.h"

using namespace archive;
using namespace archive_test;

namespace {

// Wraps a value in single quotes so the shell that run() starts reads a path with spaces or glob
// characters as one word. Every command in this file that names a file passes it through here.
std::string q(const std::string& s) { return "'" + s + "'"; }

// Command prefix for the zip_check.py helper. raw_entries adds "raw" and the archive path; the
// encryption test adds "password", the archive, the source folder and the password.
std::string oracle() { return test_support::oracle_command("zip_check.py"); }

// Per entry name: CRC, sizes, comment, extra field and a hash of the raw
// compressed bytes, as Python's zipfile reads them.
std::map<std::string, std::string> raw_entries(const std::string& zip) {
    // The helper prints one line per entry, with '|' between fields and the name first. The map
    // key is the text before the first '|' and the value is the whole line. Two lines are equal
    // only if every field matches, including the hash of the compressed bytes, so a kept entry
    // must have been copied unchanged.
    const Result r = run(oracle() + " raw " + q(zip));
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> out;
    // Walks lines that end in a newline: at is where a line starts and nl is its newline. Any text
    // after the last newline is not read.
    for (std::size_t at = 0, nl; (nl = r.output.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.output.substr(at, nl - at);
        out[line.substr(0, line.find('|'))] = line;
    }
    return out;
}

// Three independent readers accept the archive.
void expect_peers_accept(const std::string& zip) {
    // Every reader must exit with status 0. unzip must also print its all-clear phrase, because it
    // can give status 0 while warning. 7z and Python's zipfile module are checked by status alone.
    const Result unzip = run("unzip -t " + q(zip));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
    const Result sevenz = run("7z t " + q(zip));
    EXPECT_EQ(sevenz.status, 0) << sevenz.output;
    const Result py = run("/usr/bin/python3 -m zipfile -t " + q(zip));
    EXPECT_EQ(py.status, 0) << py.output;
}

// What a file is: its bytes, inode and modification time.
struct Snapshot {
    std::string bytes;
    ino_t inode = 0;
    int64_t mtime_ns = 0;
    // The defaulted equality compares all three members. A file rewritten with the same bytes
    // through a new file renamed over it differs by inode, and one rewritten in place differs by
    // time. So equality proves that an archive was neither replaced nor written to.
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(const std::string& path) {
    // The stat result is not checked. For a missing file, st stays zero-filled, which gives inode
    // 0 and time 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Time in nanoseconds: the seconds times 10^9 plus the nanosecond part. For example,
    // 1700000000 s and 5 ns give 1700000000000000005.
    return {read_file(path), st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

void set_mtime(const std::string& path, time_t when) {
    // Access time and modification time, in that order, both get the same whole second. Flag 0
    // makes utimensat follow a symbolic link at the path.
    const timespec t[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// An archive of stored entries with data descriptors without the optional
// signature (12 bytes): sizes and CRC 0 in the local headers.
std::string descriptor_archive_without_signature(const std::vector<std::pair<std::string, std::string>>& files) {
    // Appends the low 16 bits of v as two bytes, low byte first, which is how ZIP stores its
    // fields. For example, 0x1234 is written as 34 12.
    auto le16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v);
        s += static_cast<char>(v >> 8);
    };
    // Writes a 32-bit field as two 16-bit halves, low half first. So the local header signature
    // 0x04034B50 comes out as the bytes 50 4B 03 04.
    auto le32 = [&le16](std::string& s, uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string body, central;
    // For each file the body gets a local header, the data as is, then a 12-byte descriptor with
    // CRC, compressed size and uncompressed size and no signature in front. The two sizes are
    // equal because nothing is compressed. The central record repeats the real CRC and sizes.
    for (const auto& [name, data] : files) {
        // zlib's CRC-32 of the data, started from 0, which is the checksum the ZIP format stores.
        const uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        // The body starts at file offset 0, so its length so far is the offset of the local header
        // about to be written.
        const uint32_t offset = static_cast<uint32_t>(body.size());
        // Local header: the signature, version needed 20, flags 8 (bit 3: sizes follow in a
        // descriptor) and method 0, which means stored.
        le32(body, 0x04034B50);
        le16(body, 20);
        le16(body, 8);
        le16(body, 0);
        le32(body, 0x5A210000);  // 2025-01-01
        // CRC, compressed size and uncompressed size are all 0 in the local header, which bit 3
        // allows. A reader must take the real values from the descriptor or from the central
        // record.
        le32(body, 0);
        le32(body, 0);
        le32(body, 0);
        le16(body, static_cast<uint32_t>(name.size()));
        le16(body, 0);
        body += name + data;
        le32(body, crc);
        le32(body, static_cast<uint32_t>(data.size()));
        le32(body, static_cast<uint32_t>(data.size()));
        // Central record: the signature, version made by, version needed, then the same bit-3 flag
        // and stored method as the local header. Local and central headers therefore agree on
        // name, flags and method.
        le32(central, 0x02014B50);
        le16(central, 20);
        le16(central, 20);
        le16(central, 8);
        le16(central, 0);
        le32(central, 0x5A210000);
        le32(central, crc);
        le32(central, static_cast<uint32_t>(data.size()));
        le32(central, static_cast<uint32_t>(data.size()));
        le16(central, static_cast<uint32_t>(name.size()));
        le32(central, 0);  // extra and comment lengths
        le32(central, 0);  // disk, internal attributes
        // External attributes, then the offset of the matching local header, counted from the
        // file's start.
        le32(central, 0x20);
        le32(central, offset);
        central += name;
    }
    // End record: signature, two disk numbers of 0, entry counts for this disk and in total,
    // directory size and directory offset, then comment length 0. The directory starts right after
    // the last descriptor, so its offset is the body length. For example, two 7-byte names give 2
    // × (46 + 7) = 106 bytes of directory.
    std::string end;
    le32(end, 0x06054B50);
    le32(end, 0);
    le16(end, static_cast<uint32_t>(files.size()));
    le16(end, static_cast<uint32_t>(files.size()));
    le32(end, static_cast<uint32_t>(central.size()));
    le32(end, static_cast<uint32_t>(body.size()));
    le16(end, 0);
    return body + central + end;
}

// A folder of three files, packed by our writer into base.zip.
class Existing : public ::testing::Test {
protected:
    // Each source gets the fixed time 1700000000 so that the entries hold a known time. Tests that
    // need a newer file set 1800000000.
    void SetUp() override {
        write_file(d / "src/a.txt", text_bytes(3000, 1));
        write_file(d / "src/b.txt", text_bytes(2000, 2));
        write_file(d / "src/c.bin", random_bytes(700));
        for (const char* n : {"a.txt", "b.txt", "c.bin"}) set_mtime(d / "src" + "/" + n, 1700000000);
        Zip zip;
        // A folder spec ends in '/'. Compress returns the number of entries it wrote: all three
        // files here.
        SetLines(zip.FileSpec, {d / "src/"});
        zip.SetArchiveFile(zip_path());
        ASSERT_EQ(zip.Compress(), 3);
    }
    std::string zip_path() const { return d / "base.zip"; }
    ScratchDir d;
};

}  // namespace

// Adds one file with the library to an archive made by zip that has entry comments, an archive
// comment and a folder entry. Every entry that was there before must come back unchanged.
TEST(Update, AddingKeepsEveryEntryOfAnArchiveMadeByZip) {
    ScratchDir d;
    write_file(d / "src/one.txt", text_bytes(5000, 1));
    write_file(d / "src/sub/two.bin", random_bytes(3000));
    write_file(d / "src/empty.txt", "");
    write_file(d / "new/three.txt", text_bytes(4000, 3));
    const std::string zip = d / "peer.zip";
    // Running zip -r from inside src stores relative names, and it adds sub/ as an entry of its
    // own.
    ASSERT_EQ(run("cd " + q(d / "src") + " && zip -q -r " + q(zip) + " .").status, 0);
    // zipnote -w reads this script. Each "@ name" line is followed by that entry's comment and
    // closed by the marker line. The text after the archive marker becomes the archive comment.
    const Result note = run("printf '@ one.txt\\nfirst entry\\n@ (comment above this line)\\n"
                            "@ sub/two.bin\\nsecond\\n@ (comment above this line)\\n"
                            "@ (zip file comment below this line)\\nwhole archive\\n' | zipnote -w " + q(zip));
    ASSERT_EQ(note.status, 0) << note.output;
    const auto before = raw_entries(zip);
    ASSERT_EQ(before.size(), 4u);  // sub/ as a folder entry too

    Zip z;
    SetLines(z.FileSpec, {d / "new/three.txt"});
    z.SetArchiveFile(zip);
    ASSERT_EQ(z.Compress(), 1);
    EXPECT_TRUE(z.errors.empty());

    const auto after = raw_entries(zip);
    ASSERT_EQ(after.size(), 5u);
    // Every old line must match exactly: CRC, sizes, comment, extra field and the hash of the
    // compressed bytes. An entry that had been recompressed or rewritten would fail here.
    for (const auto& [name, line] : before) EXPECT_EQ(after.at(name), line) << name;
    EXPECT_TRUE(after.count("three.txt"));
    // zipinfo -z prints the archive comment, so finding the text shows the update kept it.
    EXPECT_EQ(run("zipinfo -z " + q(zip)).output.find("whole archive") != std::string::npos, true);
    expect_peers_accept(zip);
    EXPECT_EQ(run("unzip -p " + q(zip) + " three.txt").output, text_bytes(4000, 3));
}

// Each case builds x.zip with entries whose sizes follow their data, adds new.txt, then checks
// that the old entries still unpack to the same bytes and that three readers accept the result.
TEST(Update, DataDescriptorsAreCarriedThroughAnUpdate) {
    ScratchDir d;
    write_file(d / "src/one.txt", text_bytes(5000, 1));
    write_file(d / "src/two.bin", random_bytes(1500));
    write_file(d / "new.txt", "a new file\n");
    struct Case {
        const char* what;
        std::string make;  // shell command writing d/x.zip from d/src
    } cases[] = {
        {"zip -fd", "cd " + q(d / "src") + " && zip -q -fd " + q(d / "x.zip") + " one.txt two.bin"},
        {"streamed zip", "cd " + q(d / "src") + " && cat one.txt | zip -q -fz- - - | cat > " + q(d / "x.zip")},
        {"python to a pipe", "/usr/bin/python3 -c \"import sys, zipfile\n"
                             "class W:\n"
                             "    def __init__(s, f): s.f = f\n"
                             "    def write(s, b): return s.f.write(b)\n"
                             "    def flush(s): pass\n"
                             "with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(W(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.write(sys.argv[2] + '/one.txt', 'one.txt'); z.write(sys.argv[2] + '/two.bin', 'two.bin')\" " +
                                 q(d / "x.zip") + " " + q(d / "src")},
        {"no descriptor signature", ""},
    };
    // Each case starts without x.zip. An empty make selects the hand-built archive, whose two.bin
    // holds ten digits and not the bytes of src/two.bin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((d / "x.zip").c_str());
        if (c.make.empty())
            write_file(d / "x.zip", descriptor_archive_without_signature(
                                        {{"one.txt", read_file(d / "src/one.txt")}, {"two.bin", "0123456789"}}));
        else
            ASSERT_EQ(run(c.make).status, 0);
        // Entry names are taken from unzip rather than assumed, because the streamed case stores
        // stdin under a name zip chooses for it.
        const std::string listing = run("unzip -Z1 " + q(d / "x.zip")).output;
        std::vector<std::string> names;
        for (std::size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1)
            names.push_back(listing.substr(at, nl - at));
        ASSERT_FALSE(names.empty());
        std::map<std::string, std::string> contents;
        // The contents read now are the reference that the same entries must match after the
        // update.
        for (const auto& n : names) contents[n] = run("unzip -p " + q(d / "x.zip") + " " + q(n)).output;

        Zip z;
        SetLines(z.FileSpec, {d / "new.txt"});
        z.SetArchiveFile(d / "x.zip");
        // If Compress fails, the first error code is printed, or 0 when there is none.
        ASSERT_EQ(z.Compress(), 1) << (z.errors.empty() ? 0 : z.errors[0].code);
        for (const auto& n : names) EXPECT_EQ(run("unzip -p " + q(d / "x.zip") + " " + q(n)).output, contents[n]) << n;
        EXPECT_EQ(run("unzip -p " + q(d / "x.zip") + " new.txt").output, "a new file\n");
        expect_peers_accept(d / "x.zip");
    }
}

TEST_F(Existing, SecondIdenticalPassChangesNothing) {
    const Snapshot before = snapshot(zip_path());
    Zip zip;
    SetLines(zip.FileSpec, {d / "src/a.txt"});
    zip.SetArchiveFile(zip_path());
    // Adding an unchanged a.txt writes nothing and returns 0. The one error, code 25270, names
    // OnRenameDupeFile, a handler this Zip does not set.
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25270);
    EXPECT_EQ(zip.errors[0].ext, "OnRenameDupeFile");
    // The snapshot also compares inode and time, so the archive was not even rewritten with the
    // same bytes.
    EXPECT_TRUE(snapshot(zip_path()) == before);

    // A changed file asks OnReplaceFile first, then OnRenameDupeFile.
    write_file(d / "src/b.txt", "changed");
    Zip again;
    SetLines(again.FileSpec, {d / "src/b.txt"});
    again.SetArchiveFile(zip_path());
    // With b.txt changed and neither handler set, both handlers are named, replace first, and the
    // archive still stays as it was.
    EXPECT_EQ(again.Compress(), 0);
    ASSERT_EQ(again.errors.size(), 2u);
    EXPECT_EQ(again.errors[0].ext, "OnReplaceFile");
    EXPECT_EQ(again.errors[1].ext, "OnRenameDupeFile");
    EXPECT_TRUE(snapshot(zip_path()) == before);
}

TEST_F(Existing, ReplaceAndRenameAnswers) {
    const auto before = raw_entries(zip_path());
    write_file(d / "src/b.txt", "changed b");
    Zip zip;
    SetLines(zip.FileSpec, {d / "src/b.txt"});
    std::vector<std::string> asked;
    // The handler gets the archived name, the new file's path and the two sizes. In "b.txt b.txt
    // 2000 9", 2000 is the old uncompressed size and 9 is the length of "changed b". Setting
    // replace to true lets the new version in.
    zip.OnReplaceFile = [&](TZipCommon&, const std::string& f, const std::string& nf, double, double, uint32_t size,
                            uint32_t new_size, int, int, bool& replace) {
        asked.push_back(f + " " + ExtractFileName(nf) + " " + std::to_string(size) + " " + std::to_string(new_size));
        replace = true;
    };
    zip.SetArchiveFile(zip_path());
    EXPECT_EQ(zip.Compress(), 1);
    EXPECT_TRUE(zip.errors.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"b.txt b.txt 2000 9"});
    auto after = raw_entries(zip_path());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at("a.txt"), before.at("a.txt"));
    EXPECT_EQ(after.at("c.bin"), before.at("c.bin"));
    EXPECT_EQ(run("unzip -p " + q(zip_path()) + " b.txt").output, "changed b");

    // A new name for the old entry stores both; a name already taken is
    // offered again until a free one comes.
    Zip renaming;
    SetLines(renaming.FileSpec, {d / "src/a.txt"});
    std::vector<std::string> offered;
    // The first call gets "a.txt". The answer "c.bin" is a name already taken, so the handler is
    // called again, this time with "c.bin" as the name. The second answer, "old/a.txt", is free,
    // so the asking ends and the new a.txt is added beside it.
    renaming.OnRenameDupeFile = [&](TZipCommon&, const std::string& f, std::string& n, bool&) {
        offered.push_back(f);
        n = offered.size() == 1 ? "c.bin" : "old/a.txt";
    };
    renaming.SetArchiveFile(zip_path());
    EXPECT_EQ(renaming.Compress(), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"a.txt", "c.bin"}));
    after = raw_entries(zip_path());
    ASSERT_EQ(after.size(), 4u);
    // The old entry under its new name: same data, CRC and sizes.
    const std::string old_line = before.at("a.txt");
    // The new line starts with the 9 characters of "old/a.txt" and the old line with the 5 of
    // "a.txt". Dropping each name leaves "|" and the remaining fields, which must be equal.
    EXPECT_EQ(after.at("old/a.txt").substr(9), old_line.substr(5));
    EXPECT_EQ(run("unzip -p " + q(zip_path()) + " old/a.txt").output, text_bytes(3000, 1));
    expect_peers_accept(zip_path());
}

TEST_F(Existing, RefreshReplacesOnlyChangedEntries) {
    const auto before = raw_entries(zip_path());
    write_file(d / "src/b.txt", "refreshed");
    write_file(d / "src/new.txt", "not in the archive");
    Zip zip;
    SetLines(zip.FileSpec, {d / "src/"});
    // Under swRefresh only files already in the archive are taken: the changed b.txt replaces its
    // entry and new.txt is left out.
    zip.Switch = swRefresh;
    zip.SetArchiveFile(zip_path());
    EXPECT_EQ(zip.Compress(), 1);
    EXPECT_TRUE(zip.errors.empty());
    const auto after = raw_entries(zip_path());
    ASSERT_EQ(after.size(), 3u);  // new.txt is not added
    EXPECT_EQ(after.at("a.txt"), before.at("a.txt"));
    EXPECT_EQ(after.at("c.bin"), before.at("c.bin"));
    EXPECT_EQ(run("unzip -p " + q(zip_path()) + " b.txt").output, "refreshed");
    // Nothing changed since: nothing to write, the archive stays.
    const Snapshot now = snapshot(zip_path());
    Zip again;
    SetLines(again.FileSpec, {d / "src/"});
    again.Switch = swRefresh;
    again.SetArchiveFile(zip_path());
    // A second refresh finds nothing newer, so it returns 0 and the snapshot stays the same.
    EXPECT_EQ(again.Compress(), 0);
    EXPECT_TRUE(snapshot(zip_path()) == now);
}

TEST_F(Existing, MoveDeletesSourcesAfterTheArchiveIsWritten) {
    // Expected entry count: the 3 from SetUp plus 2 for each round.
    std::size_t count = 3;
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify);
        // The names carry the verify flag as 0 or 1, so the second round adds new entries instead
        // of replacing those of the first.
        const std::string x = d / ("more/x" + std::to_string(verify) + ".txt");
        const std::string y = d / ("more/y" + std::to_string(verify) + ".txt");
        write_file(x, "x");
        write_file(y, "y");
        Zip zip;
        SetLines(zip.FileSpec, {x, y});
        zip.Switch = swMove;
        zip.DeleteOptions = doFinal;
        zip.VerifyBeforeDelete = verify;
        zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t,
                               uint32_t, int, int, bool& r) { r = true; };
        zip.SetArchiveFile(zip_path());
        EXPECT_EQ(zip.Compress(), 2);
        // Expected: without VerifyBeforeDelete the sources are gone after the pass; with it they
        // are still there.
        EXPECT_EQ(exists(x), verify);
        EXPECT_EQ(exists(y), verify);
        count += 2;
        EXPECT_EQ(raw_entries(zip_path()).size(), count);
        EXPECT_EQ(exists(d / "src/a.txt"), true);  // entries kept from before are no sources
    }
}

TEST_F(Existing, DeleteByMasks) {
    write_file(d / "src/noext", "n");
    Zip add;
    SetLines(add.FileSpec, {d / "src/noext"});
    add.SetArchiveFile(zip_path());
    ASSERT_EQ(add.Compress(), 1);
    const auto before = raw_entries(zip_path());
    struct Case {
        std::vector<std::string> masks;
        int deleted;
        std::vector<std::string> left;
    } cases[] = {
        {{"*.txt"}, 2, {"c.bin", "noext"}},
        {{"B.TXT"}, 1, {"a.txt", "c.bin", "noext"}},  // names compare without regard to case
        {{"noext."}, 1, {"a.txt", "b.txt", "c.bin"}},  // a "." in the mask also takes names without one
        {{"*.zip"}, 0, {"a.txt", "b.txt", "c.bin", "noext"}},
        {{"*"}, 4, {}},
    };
    // The archive with noext added. Each case writes these bytes back first, so no case depends on
    // the one before it.
    const std::string base = read_file(zip_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.masks[0]);
        write_file(zip_path(), base);
        const Snapshot start = snapshot(zip_path());
        Zip zip;
        SetLines(zip.FileSpec, c.masks);
        zip.Switch = swDelete;
        std::vector<std::string> reported;
        // The handler is called once per removed entry, so its count must equal what Compress
        // returns.
        zip.OnDeleteFile = [&](TZipCommon&, const std::string& f, int, int) { reported.push_back(f); };
        zip.SetArchiveFile(zip_path());
        EXPECT_EQ(zip.Compress(), c.deleted);
        EXPECT_EQ(static_cast<int>(reported.size()), c.deleted);
        if (c.deleted == 0) {
            EXPECT_TRUE(snapshot(zip_path()) == start);
            continue;
        }
        if (c.left.empty()) {
            // Every entry gone: one empty end record, which takes new entries.
            EXPECT_EQ(read_file(zip_path()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
            Zip refill;
            SetLines(refill.FileSpec, {d / "src/noext"});
            refill.SetArchiveFile(zip_path());
            EXPECT_EQ(refill.Compress(), 1);
            // Adding noext again gives the same line as before: the same CRC, sizes and compressed
            // bytes from the same file.
            EXPECT_EQ(raw_entries(zip_path()).at("noext"), before.at("noext"));
            continue;
        }
        const auto after = raw_entries(zip_path());
        std::vector<std::string> left;
        // std::map iterates in name order, so left comes out sorted, as the expected lists are.
        for (const auto& [name, line] : after) {
            left.push_back(name);
            EXPECT_EQ(line, before.at(name));
        }
        EXPECT_EQ(left, c.left);
        expect_peers_accept(zip_path());
    }
    // Deleting from an archive that does not exist writes nothing and reports code 26859 alone.
    Zip missing;
    SetLines(missing.FileSpec, {"*"});
    missing.Switch = swDelete;
    missing.SetArchiveFile(d / "none.zip");
    EXPECT_EQ(missing.Compress(), 0);
    EXPECT_EQ(missing.codes(), std::vector<int>{26859});
}

TEST_F(Existing, CancelLeavesTheArchiveAsItWas) {
    write_file(d / "more/big.txt", text_bytes(400000, 9));
    write_file(d / "more/z.txt", text_bytes(1000, 4));
    const Snapshot before = snapshot(zip_path());
    struct Case {
        const char* where;
        std::function<void(Zip&)> arm;
    } cases[] = {
        {"OnBegin of the first new entry",
         [](Zip& z) { z.OnBegin = [](TZipCommon& s, const std::string&, int, bool&) { s.SetCancel(true); }; }},
        {"OnProgress while deflating",
         [](Zip& z) {
             // by_file is the current file's percentage. The cancel fires only while a file is
             // past 10 and short of 100, that is, part way through its data.
             z.OnProgress = [](TZipCommon& s, uint8_t by_file, uint8_t) {
                 if (by_file > 10 && by_file < 100) s.SetCancel(true);
             };
         }},
        {"OnEnd of the last entry",
         [](Zip& z) {
             // Cancels after the last new entry, z.txt, is done. Even this late, the archive is
             // expected to stay as it was and d/tmp to be empty.
             z.OnEnd = [](TZipCommon& s, const std::string& f, bool) {
                 if (f == "z.txt") s.SetCancel(true);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Zip zip;
        SetLines(zip.FileSpec, {d / "more/"});
        // The temporary archive goes to d/tmp so that the check after the pass can show nothing
        // was left behind.
        zip.SetTempDir(d / "tmp");
        c.arm(zip);
        zip.SetArchiveFile(zip_path());
        EXPECT_EQ(zip.Compress(), 0);
        ASSERT_FALSE(zip.errors.empty());
        // Every cancel point reports code 25443 first.
        EXPECT_EQ(zip.errors[0].code, 25443);
        EXPECT_TRUE(snapshot(zip_path()) == before);
        EXPECT_EQ(run("ls -A " + q(d / "tmp")).output, "");
    }
}

TEST_F(Existing, CommentsRoundTrip) {
    Zip zip;
    zip.SetArchiveFile(zip_path());
    // OpenArchiveDirectory returns the number of entries read from the directory.
    ASSERT_EQ(zip.OpenArchiveDirectory(), 3);
    std::string name, comment;
    int length = -1;
    // Index 1 is b.txt in stored order. A length of 0 means the entry has no comment.
    zip.GetFileComment(1, name, length, comment);
    EXPECT_EQ(name, "b.txt");
    EXPECT_EQ(length, 0);
    // Index 3 equals the entry count, so it is out of range: the name comes back empty, and the
    // SetFileComment on 3 below is expected to change nothing.
    zip.GetFileComment(3, name, length, comment);  // index == Count: nothing
    EXPECT_EQ(name, "");
    zip.SetFileComment(3, "ignored");
    zip.SetFileComment(1, "comment of b");
    zip.SetArchiveComment("the archive's comment");
    // Writes the edited entry comment and archive comment back into the file.
    zip.SaveDirectoryChanges();
    EXPECT_TRUE(zip.errors.empty());

    EXPECT_NE(run("zipinfo -z " + q(zip_path())).output.find("the archive's comment"), std::string::npos);
    const Result py = run("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "print([i.comment.decode() for i in z.infolist()], z.comment.decode())\" " +
                          q(zip_path()));
    // Python prints each entry's comment in order, then the archive comment. Only b.txt has a
    // comment.
    EXPECT_EQ(py.output, "['', 'comment of b', ''] the archive's comment\n");
    expect_peers_accept(zip_path());

    // Read back through a new directory, and kept by an update.
    Zip again;
    again.SetArchiveFile(zip_path());
    ASSERT_EQ(again.OpenArchiveDirectory(), 3);
    again.GetFileComment(1, name, length, comment);
    EXPECT_EQ(comment, "comment of b");
    // 12 is the byte length of "comment of b". GetArchiveComment returns 21, the length of "the
    // archive's comment".
    EXPECT_EQ(length, 12);
    int archive_length = 0;
    EXPECT_EQ(again.GetArchiveComment(comment, archive_length), 21);
    EXPECT_EQ(comment, "the archive's comment");

    write_file(d / "more/new.txt", "new");
    Zip update;
    SetLines(update.FileSpec, {d / "more/new.txt"});
    update.SetArchiveFile(zip_path());
    ASSERT_EQ(update.Compress(), 1);
    const auto entries = raw_entries(zip_path());
    // raw_entries writes fields in hex between bars. This exact hex must appear as one whole field
    // of b.txt's line after an unrelated entry has been added.
    EXPECT_EQ(entries.at("b.txt").find("|" + std::string("636f6d6d656e74206f662062") + "|") != std::string::npos,
              true)
        << entries.at("b.txt");
    EXPECT_NE(run("zipinfo -z " + q(zip_path())).output.find("the archive's comment"), std::string::npos);
}

TEST_F(Existing, ArchivesThatCannotBeUpdatedAreLeftAlone) {
    write_file(d / "new.txt", "new");
    const std::string base = read_file(zip_path());
    struct Case {
        const char* what;
        std::function<void(const std::string& zip)> make;
        int code;
    } cases[] = {
        {"zip -fz", [&](const std::string& z) { run("cd " + q(d / "src") + " && zip -q -fz " + q(z) + " a.txt b.txt"); },
         25245},
        {"python force_zip64",
         [&](const std::string& z) {
             // Python writes a.txt with force_zip64, so ZIP64 fields are used even for 3 bytes.
             // This is expected to be refused with 25245, like zip -fz.
             run("/usr/bin/python3 -c \"import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'w') as zf:\n"
                 "    with zf.open('a.txt', 'w', force_zip64=True) as f: f.write(b'abc')\" " + q(z));
         },
         25245},
        // Streamed (zip -fd from a pipe): sizes in a ZIP64 block of the local
        // header and a descriptor with 8-byte sizes, a plain central record.
        {"zip -fd streamed",
         [&](const std::string& z) { run("printf 'streamed\\n' | zip -q -fd " + q(z) + " -"); }, 25245},
        {"truncated inside the last entry",
         [&](const std::string& z) { write_file(z, base.substr(0, u32(base, base.size() - 6) - 10)); }, 25246},
        {"entry not at its offset",
         [&](const std::string& z) {
             // Only the first byte changes. The directory still points at offset 0, but no
             // local-header signature is there.
             std::string b = base;
             b[0] = 'X';  // the first local header's signature
             write_file(z, b);
         },
         25246},
        {"not an archive", [&](const std::string& z) { write_file(z, "just some text, no archive\n"); }, 25244},
    };
    // In the truncated case, u32(base, size − 6) reads the end record's directory offset (record
    // at size − 22, field at +16). The file is cut 10 bytes before the directory, inside the last
    // entry's data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds refused.zip from nothing before making it.
        const std::string zip = d / "refused.zip";
        std::remove(zip.c_str());
        c.make(zip);
        ASSERT_TRUE(exists(zip));
        const Snapshot before = snapshot(zip);
        Zip z;
        SetLines(z.FileSpec, {d / "new.txt"});
        z.SetArchiveFile(zip);
        // The pass writes nothing, reports only the case's code, and leaves inode, time and bytes
        // as they were.
        EXPECT_EQ(z.Compress(), 0);
        EXPECT_EQ(z.codes(), std::vector<int>{c.code});
        EXPECT_TRUE(snapshot(zip) == before);
    }
}

TEST_F(Existing, DamagedDirectoryIsWalkedThroughLocalHeaders) {
    const auto before = raw_entries(zip_path());
    const std::string base = read_file(zip_path());
    // Our writer adds no archive comment, so the end record is the last 22 bytes. Its field at +16
    // is where the directory begins.
    const std::size_t end = base.size() - 22;
    const std::size_t cd = u32(base, end + 16);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"end record gone", base.substr(0, end)},
        {"second central header broken", [&] {
             std::string b = base;
             // Takes the second record to start after the first one's 46 fixed bytes and its name,
             // whose length is at +28. Breaking that byte spoils the second record's signature.
             const std::size_t second = cd + 46 + u16(b, cd + 28);
             b[second] = 'X';
             return b;
         }()},
    };
    write_file(d / "new.txt", "new");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(zip_path(), c.bytes);
        Zip z;
        SetLines(z.FileSpec, {d / "new.txt"});
        z.SetArchiveFile(zip_path());
        // The pass still adds new.txt and reports only E_REBUILT; the walk through the local
        // headers takes the place of the directory.
        EXPECT_EQ(z.Compress(), 1);
        // Said, and the pass goes on.
        EXPECT_EQ(z.codes(), std::vector<int>{E_REBUILT});
        const auto after = raw_entries(zip_path());
        // The three entries found by walking the local headers, plus new.txt.
        ASSERT_EQ(after.size(), 4u);
        // Data, CRC and sizes come through; the extra field is the local one.
        for (const auto& [name, line] : before) EXPECT_EQ(after.at(name), line) << name;
        expect_peers_accept(zip_path());
    }
}

// A walk through the local headers that stops at a damaged header, short of
// the central directory, would lose every entry after it: each command that
// reads the archive refuses it and leaves it as it was.
TEST(Update, WalkThatStopsShortOfTheDirectoryIsRefused) {
    ScratchDir d;
    // Each file's text is seeded with the first character of its name, so the four files differ.
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(d / n, text_bytes(2000, n[0]));
    write_file(d / "e.txt", "e");
    ASSERT_EQ(run("cd " + q(d.path()) + " && " + tool() + " compress base.zip a.txt b.txt c.txt d.txt").status, 0);
    const std::string base = read_file(d / "base.zip");
    // The directory is found through the end record; the tool's own archive has no comment.
    const std::size_t end = base.size() - 22, cd = u32(base, end + 16);
    std::vector<std::size_t> central;
    // Steps through the central records, 46 fixed bytes plus the name, extra and comment lengths
    // stored at +28, +30 and +32, and notes where each record starts.
    for (std::size_t at = cd; at < end; at += 46 + u16(base, at + 28) + u16(base, at + 30) + u16(base, at + 32))
        central.push_back(at);
    ASSERT_EQ(central.size(), 4u);
    // Field +42 of a central record holds its local header's offset, so this is where the third
    // entry begins.
    const std::size_t third = u32(base, central[2] + 42);
    // XOR with 0x5A changes every chosen byte to a value it did not have, in a copy of the bytes.
    auto flipped = [](std::string b, std::vector<std::size_t> at) {
        for (const std::size_t i : at) b[i] = static_cast<char>(b[i] ^ 0x5A);
        return b;
    };
    // Each damage makes the directory unusable (second record's signature, no end record, or a
    // wrong directory offset) and breaks the third local header (signature, or name length at
    // +26). A walk through the local headers then stops after two of four entries.
    struct Damage {
        const char* what;
        std::string bytes;
    } damages[] = {
        {"directory and third signature", flipped(base, {central[1], third})},
        {"directory and third name length", flipped(base, {central[1], third + 26})},
        {"no end record, third signature", flipped(base.substr(0, end), {third})},
        {"directory offset and third signature", flipped(base, {end + 16, third})},
    };
    // Every command reads the archive first, so even list and the read-only form of comment must
    // fail with status 1.
    const char* commands[] = {"list y.zip", "delete y.zip 'a*'", "compress y.zip e.txt", "comment y.zip",
                              "comment y.zip --archive changed"};
    for (const Damage& damage : damages) {
        for (const char* command : commands) {
            SCOPED_TRACE(std::string(damage.what) + ": " + command);
            write_file(d / "y.zip", damage.bytes);
            const Result r = run("cd " + q(d.path()) + " && " + tool() + " " + command);
            EXPECT_EQ(r.status, 1);
            // The reason names where the walk met the damaged entry.
            EXPECT_EQ(r.output.rfind("archive-tool: y.zip: 25246 Archive is damaged (the entry at offset ", 0), 0u)
                << r.output;
            EXPECT_EQ(read_file(d / "y.zip"), damage.bytes);
        }
    }
}

namespace {

// Each entry's central record fields as Python's zipfile reads them (system,
// external and internal attributes, comment, extra field), and the archive
// comment, one line each.
std::string record_fields(const std::string& zip) {
    // Python prints the archive comment as hex, then one line per entry with its name,
    // create_system, external and internal attributes, and its comment and extra field as hex.
    // Binary fields therefore stay on one line.
    const Result r = run("/usr/bin/python3 -c 'import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "print(z.comment.hex())\n"
                         "for i in z.infolist():\n"
                         "    print(i.filename, i.create_system, i.external_attr, i.internal_attr, i.comment.hex(), i.extra.hex())\n' " +
                         q(zip));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// Adds By to the little-endian field of Bytes bytes at At.
void patch_le(std::string& b, std::size_t at, int bytes, int64_t by) {
    // Reads the field from its last byte down to its first, so the stored bytes 08 00 give 8.
    uint64_t v = 0;
    for (int k = bytes; k-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[at + k]);
    // The addition wraps as unsigned, and only the low bytes are written back. patch16 with −8
    // turns 8 into 0; with −1 it would turn 0 into 0xFFFF.
    v += static_cast<uint64_t>(by);
    for (int k = 0; k < bytes; ++k, v >>= 8) b[at + k] = static_cast<char>(v & 0xFF);
}
void patch16(std::string& b, std::size_t at, int by) { patch_le(b, at, 2, by); }
void patch32(std::string& b, std::size_t at, int64_t by) { patch_le(b, at, 4, by); }

// a.txt (mode 0755), b.txt and c.txt packed by zip, with entry comments and
// an archive comment: fields a rebuild can only take from the central records.
std::string zip_made_with_comments(ScratchDir& d) {
    write_file(d / "a.txt", text_bytes(900, 3));
    write_file(d / "b.txt", "bravo\n");
    write_file(d / "c.txt", "charlie\n");
    ::chmod((d / "a.txt").c_str(), 0755);
    const std::string cd = "cd " + q(d.path()) + " && ";
    EXPECT_EQ(run(cd + "zip -q base.zip a.txt b.txt c.txt").status, 0);
    // zip -c reads one comment line per entry from stdin, in order; zip -z reads the archive
    // comment.
    EXPECT_EQ(run(cd + "printf 'comment a\\ncomment b\\ncomment c\\n' | zip -q -c base.zip").status, 0);
    EXPECT_EQ(run(cd + "printf 'the archive comment' | zip -q -z base.zip").status, 0);
    return read_file(d / "base.zip");
}

}  // namespace

// An archive appended to other bytes counts its offsets from where it
// begins, as unzip reads it; an update writes them from the file's start.
// When those bytes end with another archive that has entries, reading only
// the last would lose the first: every command refuses, with the reason.
TEST(Update, ArchiveAppendedToOtherBytesIsReadWholeOrRefused) {
    ScratchDir d;
    write_file(d / "a.txt", text_bytes(900, 1));
    write_file(d / "b.txt", "bravo\n");
    write_file(d / "c.txt", "charlie\n");
    write_file(d / "new.txt", "new\n");
    const std::string cd = "cd " + q(d.path()) + " && ";
    ASSERT_EQ(run(cd + "zip -q real.zip a.txt b.txt && zip -q second.zip c.txt").status, 0);
    // An end record with no entries: 22 bytes, the same ones the delete tests expect for an
    // emptied archive.
    const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    const std::string real = read_file(d / "real.zip"), second = read_file(d / "second.zip");
    // Joins the names in map order with a space after each one, for example "a.txt b.txt ".
    const auto names = [](const std::string& zip) {
        std::string out;
        for (const auto& [name, line] : raw_entries(zip)) out += name + " ";
        return out;
    };

    struct Update {
        const char* command;
        const char* entries;
    } updates[] = {
        {"compress j.zip new.txt", "a.txt b.txt new.txt "},
        {"delete j.zip a.txt", "b.txt "},
        {"comment j.zip --archive x", "a.txt b.txt "},
    };
    for (const Update& u : updates) {
        SCOPED_TRACE(u.command);
        // The empty end record goes in front of real, so each file position is 22 more than the
        // offset real's records give. Every update must accept this, and the peers must read what
        // it writes.
        write_file(d / "j.zip", empty + real);
        const Result r = run(cd + tool() + " " + u.command);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(names(d / "j.zip"), u.entries);
        expect_peers_accept(d / "j.zip");
    }
    // Listing the same prefixed archive shows both entries and succeeds.
    write_file(d / "j.zip", empty + real);
    const Result listed = run(cd + tool() + " list j.zip");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find(" a.txt\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(" b.txt\n"), std::string::npos) << listed.output;

    // first is where the earlier archive ends: real.size() for real+second and second.size() for
    // second+empty. The refusal message must give exactly that offset.
    struct Joined {
        const char* what;
        std::string bytes;
        std::size_t first;
    } joined[] = {
        {"two archives", real + second, real.size()},
        {"an archive, then one without entries", second + empty, second.size()},
    };
    for (const Joined& j : joined) {
        for (const char* command : {"list j.zip", "compress j.zip new.txt", "delete j.zip 'c*'", "comment j.zip",
                                    "comment j.zip --archive x"}) {
            SCOPED_TRACE(std::string(j.what) + ": " + command);
            write_file(d / "j.zip", j.bytes);
            const Result r = run(cd + tool() + " " + command);
            EXPECT_EQ(r.status, 1);
            // The whole output is compared, so the message is exactly one line.
            EXPECT_EQ(r.output, "archive-tool: j.zip: 25246 Archive is damaged (another archive ends at offset " +
                                    std::to_string(j.first) + ", in front of this one)\n");
            EXPECT_EQ(read_file(d / "j.zip"), j.bytes);
        }
    }
}

// The local headers must say what their central records say (name, flags,
// method, CRC and sizes, or zeros before a data descriptor) and the entries
// must cover every byte up to the directory: a delete that trusted a smaller
// central size would copy the entry cut.
TEST(Update, LocalHeaderThatDisagreesWithItsCentralRecordIsRefused) {
    ScratchDir d;
    const std::string base = zip_made_with_comments(d);
    const std::string descriptors = descriptor_archive_without_signature({{"a.txt", "alpha"}, {"c.txt", "charlie"}});
    // The end record starts at size − 22 − the comment length held in the file's last two bytes.
    // Its field at +16 is the directory offset, which is where the first central record starts.
    const auto first_record = [](const std::string& b) { return u32(b, b.size() - 22 - u16(b, b.size() - 2) + 16); };
    // rfind finds the end-record signature even when the archive comment follows it.
    const std::size_t end = base.rfind(std::string("PK\x05\x06", 4)), cd = u32(base, end + 16);
    // The second central record starts after the first one's fixed 46 bytes and its three
    // variable-length parts. Its +42 field gives the second entry's local header.
    const std::size_t second_record = cd + 46 + u16(base, cd + 28) + u16(base, cd + 30) + u16(base, cd + 32);
    const std::size_t second_entry = u32(base, second_record + 42);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"central compressed size lowered", [&] {
             std::string b = base;
             // The directory now says the first entry is one byte shorter than its local data. A
             // delete that trusted this would copy the entry cut short.
             patch32(b, cd + 20, -1);
             return b;
         }()},
        {"central name changed", [&] {
             std::string b = base;
             // +46 is the first byte of the first record's name, so the central name no longer
             // equals the one in the local header.
             b[cd + 46] = 'A';
             return b;
         }()},
        {"central method changed", [&] {
             std::string b = base;
             // Switches the method field at +10 between 8 and 0, whichever the record holds, so it
             // no longer agrees with the local header.
             patch16(b, cd + 10, u16(b, cd + 10) == 8 ? -8 : 8);
             return b;
         }()},
        {"bytes between two entries", [&] {
             // Eight bytes are inserted in front of the second entry.
             std::string b = base.substr(0, second_entry) + "unlisted" + base.substr(second_entry);
             // All later bytes moved by 8, including the directory. So the loop starts at
             // second_record + 8, adds 8 to each later record's local offset, and then to the end
             // record's directory offset at end + 8 + 16. Every listed offset stays right, leaving
             // only the eight unlisted bytes between entries.
             for (std::size_t at = second_record + 8; at < end + 8; at += 46 + u16(b, at + 28) + u16(b, at + 30) + u16(b, at + 32))
                 patch32(b, at + 42, 8);
             patch32(b, end + 8 + 16, 8);
             return b;
         }()},
        {"flag bit 3 cleared in a central record of a descriptor archive", [&] {
             std::string b = descriptors;
             // The first central record's flags at +8 go from 8 to 0, while its local header keeps
             // bit 3 and zero sizes.
             patch16(b, first_record(b) + 8, -8);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        for (const char* command : {"list y.zip", "delete y.zip c.txt"}) {
            SCOPED_TRACE(std::string(c.what) + ": " + command);
            write_file(d / "y.zip", c.bytes);
            const Result r = run("cd " + q(d.path()) + " && " + tool() + " " + command);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output.rfind("archive-tool: y.zip: 25246 Archive is damaged (", 0), 0u) << r.output;
            EXPECT_EQ(read_file(d / "y.zip"), c.bytes);
        }
    }
    // Intact, both still read and update.
    for (const std::string* bytes : {&base, &descriptors}) {
        write_file(d / "y.zip", *bytes);
        const Result r = run("cd " + q(d.path()) + " && " + tool() + " delete y.zip c.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        expect_peers_accept(d / "y.zip");
    }
}

// A directory rebuilt from the local headers (no end record that reads)
// takes each entry's fields from its central record when that record is
// whole, followed by the next record or the end record, and agrees with the
// local header: Unix mode, text flag, extra field and comment survive, and
// so does the archive comment of a damaged end record.
TEST(Update, RebuiltDirectoryTakesIntactCentralRecordsBack) {
    ScratchDir d;
    const std::string base = zip_made_with_comments(d);
    write_file(d / "new.txt", "new\n");
    // Reference fields of the intact archive: four lines, the archive comment's hex and then
    // a.txt, b.txt and c.txt.
    const std::string before = record_fields(d / "base.zip");
    const std::size_t end = base.rfind(std::string("PK\x05\x06", 4)), cd = u32(base, end + 16);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            out.push_back(text.substr(at, nl - at));
        return out;
    };
    const std::vector<std::string> old = lines(before);
    ASSERT_EQ(old.size(), 4u);
    const std::string comment_hex = old[0];
    struct Case {
        const char* what;
        std::string bytes;
        std::string archive_comment;  // hex
        bool first_intact;
    } cases[] = {
        {"end record signature damaged", [&] {
             std::string b = base;
             // With the end-record signature broken, no end record is found, so the directory must
             // be rebuilt.
             b[end] = 'X';
             return b;
         }(), comment_hex, true},
        {"comment length past the end", [&] {
             std::string b = base;
             // The comment length claims one byte past the file's end.
             patch16(b, end + 20, 1);
             return b;
         }(), comment_hex, true},
        {"last 5 bytes cut", base.substr(0, base.size() - 5), comment_hex.substr(0, comment_hex.size() - 10), true},
        {"first entry's comment length raised by 16", [&] {
             std::string b = base;
             // The first central record's comment length at +32 grows by 16, so the record would
             // run into the next one and is not whole.
             patch16(b, cd + 32, 16);
             return b;
         }(), comment_hex, false},
    };
    // For "last 5 bytes cut", the archive comment loses its last 5 bytes, which is 10 hex
    // characters of the expected line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(d / "w.zip", c.bytes);
        const Result r = run("cd " + q(d.path()) + " && " + tool() + " compress w.zip new.txt");
        // The tool reports the rebuild with status 1, yet the archive is written and readable,
        // with the three old entries plus new.txt.
        EXPECT_EQ(r.status, 1);
        ASSERT_NE(r.output.find("archive-tool: w.zip: 25249 Archive directory rebuilt ("), std::string::npos) << r.output;
        expect_peers_accept(d / "w.zip");
        const std::vector<std::string> now = lines(record_fields(d / "w.zip"));
        ASSERT_EQ(now.size(), 5u);
        EXPECT_EQ(now[0], c.archive_comment);
        // A record that is not whole gives what its fixed part says (made on
        // Unix, the mode, the text flag), not a comment or extra field that
        // would take in the next record's bytes.
        if (c.first_intact) {
            EXPECT_EQ(now[1], old[1]);
        } else {
            std::size_t fourth = 0;
            // After four spaces, fourth points at the comment field. The prefix plus another space
            // demands an empty comment, so nothing of the following record was taken in.
            for (int field = 0; field < 4; ++field) fourth = old[1].find(' ', fourth) + 1;
            EXPECT_EQ(now[1].rfind(old[1].substr(0, fourth) + " ", 0), 0u) << now[1] << " / " << old[1];
            // Python's create_system is 3 for an archive made on Unix.
            EXPECT_EQ(now[1].rfind("a.txt 3 ", 0), 0u) << now[1];
        }
        EXPECT_EQ(now[2], old[2]);
        EXPECT_EQ(now[3], old[3]);
    }
}

// A self-extractor's stub is kept in front of the entries, and in front of
// the empty directory once every entry is deleted: the archive left reads
// back, though the stub's code holds a local header's signature (an
// unpacker compares it with what it reads).
TEST(Update, SelfExtractorStubIsKept) {
    ScratchDir d;
    write_file(d / "a.txt", text_bytes(4000, 1));
    write_file(d / "b.txt", "second");
    // The stub holds the bytes of a local-header signature, so anything that searched for
    // signatures from the start of the file would find a false one inside the stub.
    const std::string stub = "#!/bin/sh\necho self-extractor stub\nexit 0\n" + std::string(100, '#') + "\n" +
                             "if (signature == 0x04034b50): " + std::string("PK\3\4", 4) + "\n";
    ASSERT_EQ(run("cd " + q(d.path()) + " && zip -q plain.zip a.txt").status, 0);
    write_file(d / "sfx.zip", stub + read_file(d / "plain.zip"));
    // The offsets then count from the file's start, including the stub.
    ASSERT_EQ(run("zip -q -A " + q(d / "sfx.zip")).status, 0);  // offsets made absolute
    Zip z;
    SetLines(z.FileSpec, {d / "b.txt"});
    z.SetArchiveFile(d / "sfx.zip");
    ASSERT_EQ(z.Compress(), 1);
    const std::string after = read_file(d / "sfx.zip");
    EXPECT_EQ(after.substr(0, stub.size()), stub);
    const Result t = run("unzip -t " + q(d / "sfx.zip"));
    EXPECT_EQ(t.status, 0) << t.output;
    EXPECT_EQ(run("unzip -p " + q(d / "sfx.zip") + " a.txt").output, text_bytes(4000, 1));

    Zip all;
    all.Switch = swDelete;
    SetLines(all.FileSpec, {"*"});
    all.SetArchiveFile(d / "sfx.zip");
    ASSERT_EQ(all.Compress(), 2);
    // With every entry gone, the file is the stub followed by a 22-byte empty end record.
    EXPECT_EQ(read_file(d / "sfx.zip"), stub + std::string("PK\5\6", 4) + std::string(18, '\0'));
    const Result listed = run(tool() + " list " + q(d / "sfx.zip"));
    EXPECT_EQ(listed.status, 0) << listed.output;
    // A comment keeps the stub in front too.
    const Result commented = run(tool() + " comment " + q(d / "sfx.zip") + " --archive 'no entries left'");
    EXPECT_EQ(commented.status, 0) << commented.output;
    // Without options, the comment command prints the comments as JSON.
    EXPECT_EQ(run(tool() + " comment " + q(d / "sfx.zip")).output,
              "{\n  \"archive_comment\": \"no entries left\",\n  \"entries\": []\n}\n");
    write_file(d / "c.txt", "third");
    Zip again;
    SetLines(again.FileSpec, {d / "c.txt"});
    again.SetArchiveFile(d / "sfx.zip");
    EXPECT_EQ(again.Compress(), 1);
    EXPECT_EQ(read_file(d / "sfx.zip").substr(0, stub.size()), stub);
    EXPECT_EQ(run("unzip -p " + q(d / "sfx.zip") + " c.txt").output, "third");
}

TEST_F(Existing, NonWriteableArchiveNeedsTheHandler) {
    write_file(d / "new.txt", "new");
    ::chmod(zip_path().c_str(), 0444);
    // The file mode is now 0444, read-only for everyone.
    const Snapshot before = snapshot(zip_path());
    Zip refused;
    SetLines(refused.FileSpec, {d / "new.txt"});
    refused.SetArchiveFile(zip_path());
    EXPECT_EQ(refused.Compress(), 0);
    ASSERT_EQ(refused.errors.size(), 1u);
    // The same code as for a missing rename handler, 25270, here naming OnNonWriteableArchive.
    EXPECT_EQ(refused.errors[0].code, 25270);
    EXPECT_EQ(refused.errors[0].ext, "OnNonWriteableArchive");
    EXPECT_TRUE(snapshot(zip_path()) == before);

    Zip allowed;
    SetLines(allowed.FileSpec, {d / "new.txt"});
    std::string asked;
    // The handler receives the archive path, and setting w to true lets the pass write it anyway.
    allowed.OnNonWriteableArchive = [&](TZipCommon&, const std::string& f, bool& w) {
        asked = f;
        w = true;
    };
    allowed.SetArchiveFile(zip_path());
    EXPECT_EQ(allowed.Compress(), 1);
    EXPECT_EQ(asked, zip_path());
    EXPECT_EQ(raw_entries(zip_path()).size(), 4u);
}

TEST_F(Existing, ReadWalkReportsEveryEntry) {
    Zip none;
    none.Switch = swRead;
    none.SetArchiveFile(zip_path());
    // A read walk with no OnRead handler reports nothing; its single error names OnRead.
    EXPECT_EQ(none.Compress(), 0);
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0].ext, "OnRead");

    Zip zip;
    zip.Switch = swRead;
    std::vector<std::string> seen;
    // OnRead gets the entry's local-header offset and its number counted from 1. EntryReport is
    // reached through TCompBase.
    zip.OnRead = [&](TZipCommon& z, int64_t offset, int n) {
        const TEntryReport& e = static_cast<TCompBase&>(z).EntryReport();
        seen.push_back(std::to_string(n) + " " + e.FileName + " " + e.MethodName + " " +
                       std::to_string(e.UncompressedSize) + " " + std::to_string(offset));
    };
    zip.SetArchiveFile(zip_path());
    EXPECT_EQ(zip.Compress(), 0);
    const std::string bytes = read_file(zip_path());
    ASSERT_EQ(seen.size(), 3u);
    // The first entry begins at offset 0. Only the start of c.bin's line is checked, since its
    // offset depends on the sizes of the entries before it.
    EXPECT_EQ(seen[0], "1 a.txt DeflateN 3000 0");
    EXPECT_EQ(seen[2].rfind("3 c.bin DeflateN 700 ", 0), 0u) << seen[2];
    EXPECT_TRUE(zip.errors.empty());
    // A read walk leaves the archive's bytes as they were.
    EXPECT_TRUE(read_file(zip_path()) == bytes);
}

TEST_F(Existing, EncryptedEntriesAndHeadersAreKept) {
    write_file(d / "p/secret.txt", text_bytes(2500, 5));
    Zip enc;
    SetLines(enc.FileSpec, {d / "p/secret.txt"});
    // enc.zip holds an entry protected by a password. pl.zip is written with EncryptHeaders set
    // and no password.
    enc.Password = "pw";
    enc.SetArchiveFile(d / "enc.zip");
    ASSERT_EQ(enc.Compress(), 1);
    Zip pl;
    SetLines(pl.FileSpec, {d / "p/secret.txt"});
    pl.EncryptHeaders = true;
    pl.SetArchiveFile(d / "pl.zip");
    ASSERT_EQ(pl.Compress(), 1);
    write_file(d / "p/plain.txt", "plain");
    for (const char* name : {"enc.zip", "pl.zip"}) {
        SCOPED_TRACE(name);
        Zip z;
        SetLines(z.FileSpec, {d / "p/plain.txt"});
        z.SetArchiveFile(d / name);
        ASSERT_EQ(z.Compress(), 1);
        EXPECT_TRUE(z.errors.empty());
        Zip reader;
        reader.Switch = swRead;
        std::vector<std::string> names;
        // Names arrive in archive order: the kept entry, then the added one.
        reader.OnRead = [&](TZipCommon& s, int64_t, int) {
            names.push_back(static_cast<TCompBase&>(s).EntryReport().FileName);
        };
        reader.SetArchiveFile(d / name);
        reader.Compress();
        EXPECT_EQ(names, (std::vector<std::string>{"secret.txt", "plain.txt"}));
    }
    // The helper checks enc.zip against the source folder using the password.
    const Result check = run(oracle() + " password " + q(d / "enc.zip") + " " + q(d / "p") + " pw");
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST(EntryList, NameIndexFollowsRenamesAndDeletions) {
    TCompHeaderObj list;
    TCompFileInfo info;
    info.Status = esKeep;
    // Both names differ from each other only in case. IndexOfName ignores case and gives the first
    // live match, index 0.
    ASSERT_TRUE(list.AddEntry(info, "Dir/Alpha.TXT", 46, 0, nullptr));
    ASSERT_TRUE(list.AddEntry(info, "beta.txt", 46, 0, nullptr));
    ASSERT_TRUE(list.AddEntry(info, "dir/alpha.txt", 46, 0, nullptr));
    EXPECT_EQ(list.IndexOfName("DIR/ALPHA.txt"), 0);
    // Once entry 0 is marked deleted, the same name finds entry 2.
    list.EntryInfo(0).Status = esDeleted;
    EXPECT_EQ(list.IndexOfName("dir/alpha.txt"), 2);
    list.SetName(1, "gamma.txt");
    EXPECT_EQ(list.IndexOfName("beta.txt"), -1);
    EXPECT_EQ(list.IndexOfName("Gamma.txt"), 1);
    // Two entries of one name: the first one counts, then the other.
    list.SetName(2, "GAMMA.TXT");
    EXPECT_EQ(list.IndexOfName("gamma.txt"), 1);
    EXPECT_EQ(list.IndexOfName("dir/alpha.txt"), -1);
    list.SetName(1, "other.txt");
    EXPECT_EQ(list.IndexOfName("gamma.txt"), 2);
    // Renaming a deleted entry does not make it findable again.
    list.SetName(0, "gamma.txt");  // deleted entries are never found
    EXPECT_EQ(list.IndexOfName("gamma.txt"), 2);
    // Clear empties the list, so no name is found.
    list.Clear();
    EXPECT_EQ(list.IndexOfName("gamma.txt"), -1);
}

TEST(Tool, UpdateCommands) {
    ScratchDir d;
    write_file(d / "a.txt", text_bytes(1000));
    const std::string zip = d / "t.zip";
    const std::string t = "cd " + q(d.path()) + " && " + tool();
    ASSERT_EQ(run(t + " compress " + q(zip) + " a.txt").status, 0);
    // The same file again: kept, and nothing to do, with or without --keep.
    for (const std::string option : {"", "--keep "}) {
        // A second add of an unchanged file fails with status 1 and the message in the next check,
        // both with and without --keep.
        const Result same = run(t + " compress " + option + q(zip) + " a.txt");
        EXPECT_EQ(same.status, 1);
        EXPECT_EQ(same.output, "archive-tool: " + zip + ": 25268 Nothing to do (every file is in the archive as it is)\n");
    }
    Result r;
    // --rename-old keeps the old entry under a new name with ~1 before the extension and adds the
    // file as a.txt.
    r = run(t + " compress --rename-old " + q(zip) + " a.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    r = run(t + " list " + q(zip));
    EXPECT_NE(r.output.find(" a~1.txt\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" a.txt\n"), std::string::npos) << r.output;
    // The quotes keep the shell from expanding a~* against files in d.
    r = run(t + " delete " + q(zip) + " 'a~*'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(run(t + " list " + q(zip)).output.find("a~1.txt"), std::string::npos);

    r = run(t + " comment " + q(zip) + " --archive 'all of it' --entry a.txt 'just a'");
    EXPECT_EQ(r.status, 0) << r.output;
    r = run(t + " comment " + q(zip));
    EXPECT_EQ(r.output, "{\n  \"archive_comment\": \"all of it\",\n  \"entries\": [\n"
                        "    {\"name\": \"a.txt\", \"comment\": \"just a\"}\n  ]\n}\n");
    // Commenting an entry that is not in the archive fails.
    EXPECT_NE(run(t + " comment " + q(zip) + " --entry b.txt x").status, 0);

    write_file(d / "b.txt", "b");
    r = run(t + " compress --switch move --final-delete " + q(zip) + " b.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(exists(d / "b.txt"));

    write_file(d / "c.txt", "c");
    write_file(d / "e.txt", "e");
    // XDG_DATA_HOME sends the trash to d/data, where the removed file lands under Trash/files.
    r = run("XDG_DATA_HOME=" + q(d / "data") + " " + tool() + " recycle " + q(d / "c.txt"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(exists(d / "c.txt"));
    EXPECT_EQ(read_file(d / "data/Trash/files/c.txt"), "c");
    EXPECT_EQ(run(t + " recycle --final " + q(d / "e.txt")).status, 0);
    EXPECT_FALSE(exists(d / "e.txt"));
    // Recycling a missing file fails with status 1.
    EXPECT_EQ(run(t + " recycle " + q(d / "missing.txt")).status, 1);
}

TEST_F(Existing, DamagedBytesNeverCrashAndFailuresLeaveTheArchive) {
    // Bytes of the local headers, the central directory and the end record
    // flipped, and the archive cut short at many lengths: each pass either
    // writes an archive or fails and leaves the file as it was.
    write_file(d / "new.txt", "new");
    const std::string base = read_file(zip_path());
    // The end record is the last 22 bytes, because our writer adds no archive comment.
    const std::size_t end = base.size() - 22, cd = u32(base, end + 16);
    std::vector<std::size_t> flips;
    // Steps 46 plus the name length, taking each record to hold no extra field or comment.
    for (std::size_t at = cd; at < end; at += 46 + u16(base, at + 28)) {
        const std::size_t local = u32(base, at + 42);
        // Every third byte of each 30-byte local header and of each 46-byte central record, then
        // every second byte of the end record. With three entries that is 3 × (10 + 16) + 11 = 89
        // variants.
        for (std::size_t k = 0; k < 30; k += 3) flips.push_back(local + k);
        for (std::size_t k = 0; k < 46; k += 3) flips.push_back(at + k);
    }
    for (std::size_t k = 0; k < 22; k += 2) flips.push_back(end + k);
    std::vector<std::string> variants;
    for (const std::size_t at : flips) {
        std::string b = base;
        b[at] = static_cast<char>(b[at] ^ 0x5A);
        variants.push_back(b);
    }
    // Truncations every 37 bytes: lengths 1, 38, 75 and so on, below the full size.
    for (std::size_t n = 1; n < base.size(); n += 37) variants.push_back(base.substr(0, n));
    // Many passes: on a memory file system when there is one, where
    // flushing a written archive costs nothing.
    char tmpl[] = "/dev/shm/arcupdXXXXXX";
    // mkdtemp returns null when it cannot make the folder under /dev/shm; the pass then works in
    // d/work.
    const char* shm = ::mkdtemp(tmpl);
    const std::string work = shm ? std::string(shm) : d / "work";
    ::mkdir(work.c_str(), 0700);
    const std::string v = work + "/v.zip";
    int written = 0, refused = 0;
    for (const auto& bytes : variants) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // snapshot is taken.
        std::ofstream(v, std::ios::binary | std::ios::trunc) << bytes;
        const Snapshot before = snapshot(v);
        Zip z;
        SetLines(z.FileSpec, {d / "new.txt"});
        z.SetTempDir(work);
        z.SetArchiveFile(v);
        // A pass that writes must change the file; one that fails must leave it exactly as it was
        // and report an error.
        if (z.Compress() == 1) {
            ++written;
            EXPECT_FALSE(snapshot(v) == before);
        } else {
            ++refused;
            EXPECT_TRUE(snapshot(v) == before);
            EXPECT_FALSE(z.errors.empty());
        }
    }
    run("rm -rf " + q(work));
    // Both outcomes must occur at least once, so the variants cover both kinds of damage: the kind
    // that can be worked around and the kind that cannot.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

TEST(Update, SkippedExtensionsAreReported) {
    ScratchDir d;
    write_file(d / "src/keep.txt", "keep");
    write_file(d / "src/drop.tmp", "drop");
    write_file(d / "src/LOUD.TMP", "drop too");
    Zip zip;
    SetLines(zip.FileSpec, {d / "src/"});
    // The ".tmp" filter also skips LOUD.TMP, so extensions match without regard to case.
    zip.ExtensionFilter.Add(".tmp");
    std::vector<std::string> skipped;
    zip.OnSkipFile = [&](TZipCommon&, const std::string& f) { skipped.push_back(f); };
    zip.SetArchiveFile(d / "s.zip");
    ASSERT_EQ(zip.Compress(), 1);
    // Skipped files are reported in byte order of their paths, where upper case comes first.
    EXPECT_EQ(skipped, (std::vector<std::string>{d / "src/LOUD.TMP", d / "src/drop.tmp"}));
    EXPECT_EQ(raw_entries(d / "s.zip").size(), 1u);
    // The same Zip object runs again without the filter.
    zip.ClearExtensionFilter();
    write_file(d / "src/keep.txt", "changed");
    zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t, uint32_t,
                           int, int, bool& r) { r = true; };
    // 3 = keep.txt replaced plus both .tmp files, which are now added.
    EXPECT_EQ(zip.Compress(), 3);
    EXPECT_EQ(raw_entries(d / "s.zip").size(), 3u);
}

TEST(Update, EmptyEntryRenamedCopiesNoData) {
    ScratchDir d;
    write_file(d / "src/empty.txt", "");
    write_file(d / "src/next.txt", "after the empty one");
    const std::string zip = d / "e.zip";
    ASSERT_EQ(run("cd " + q(d / "src") + " && zip -q " + q(zip) + " empty.txt next.txt").status, 0);
    const auto before = raw_entries(zip);
    Zip z;
    SetLines(z.FileSpec, {d / "src/empty.txt"});
    // The old empty entry is renamed, and the file is added again as empty.txt.
    z.OnRenameDupeFile = [](TZipCommon&, const std::string&, std::string& n, bool&) { n = "was-empty.txt"; };
    z.SetArchiveFile(zip);
    ASSERT_EQ(z.Compress(), 1);
    const auto after = raw_entries(zip);
    // The three entries are was-empty.txt, the new empty.txt and next.txt.
    ASSERT_EQ(after.size(), 3u);
    // Drops the name, so the renamed entry is compared on all its other fields.
    auto tail = [](const std::string& line) { return line.substr(line.find('|')); };
    EXPECT_EQ(tail(after.at("was-empty.txt")), tail(before.at("empty.txt")));
    EXPECT_EQ(after.at("next.txt"), before.at("next.txt"));
    EXPECT_EQ(run("unzip -p " + q(zip) + " next.txt").output, "after the empty one");
    EXPECT_EQ(run("unzip -p " + q(zip) + " was-empty.txt").output, "");
    expect_peers_accept(zip);
}

TEST_F(Existing, AnUpdateHoldsItsArchiveUntilItIsReplaced) {
    write_file(d / "first.txt", text_bytes(5000, 3));
    write_file(d / "second.txt", "second");
    const auto before = raw_entries(zip_path());
    // A second pass on the same archive starts while the first one runs (its
    // OnBegin comes after the archive was read): it is refused and reported.
    Zip first, second;
    int second_result = -1;
    // The second pass runs inside the first one's OnBegin, after the first pass has read the
    // archive and before it replaces it.
    first.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) {
        SetLines(second.FileSpec, {d / "second.txt"});
        second.SetArchiveFile(zip_path());
        second_result = second.Compress();
    };
    SetLines(first.FileSpec, {d / "first.txt"});
    first.SetArchiveFile(zip_path());
    EXPECT_EQ(first.Compress(), 1);
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(second_result, 0);
    // The nested pass fails with 25235 on the archive path, and the first pass's entry is added to
    // the intact old ones.
    ASSERT_EQ(second.codes(), std::vector<int>{25235});
    EXPECT_EQ(second.errors[0].file, zip_path());
    const auto after = raw_entries(zip_path());
    EXPECT_EQ(after.size(), 4u);
    for (const auto& [name, line] : before) EXPECT_EQ(after.at(name), line);
    EXPECT_EQ(after.count("first.txt"), 1u);
}

TEST_F(Existing, ArchiveChangedByAnotherProgramDuringAPassIsNotOverwritten) {
    write_file(d / "mine.txt", text_bytes(5000, 3));
    write_file(d / "theirs.txt", "written by another program");
    struct Case {
        const char* what;
        std::string archive;
        std::string meanwhile;  // what another program does while the pass runs
    } cases[] = {
        {"zip adds an entry (a new file renamed over the archive)", zip_path(),
         "cd " + q(d.path()) + " && zip -q " + q(zip_path()) + " theirs.txt"},
        {"bytes appended in place", zip_path(), "printf 'x' >> " + q(zip_path())},
        {"the archive appears while a new one is built", d / "fresh.zip",
         "cd " + q(d.path()) + " && zip -q fresh.zip theirs.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Zip zip;
        zip.SetTempDir(d / "tmp");
        std::string theirs;
        // The other program acts after the pass has read or planned the archive. theirs holds what
        // that program left, which must remain after the pass fails.
        zip.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) {
            ASSERT_EQ(run(c.meanwhile).status, 0);
            theirs = read_file(c.archive);
        };
        SetLines(zip.FileSpec, {d / "mine.txt"});
        zip.SetArchiveFile(c.archive);
        EXPECT_EQ(zip.Compress(), 0);
        // The change is found before the file is replaced, reported as 25246 against the archive
        // path.
        ASSERT_EQ(zip.codes(), std::vector<int>{25246});
        EXPECT_EQ(zip.errors[0].file, c.archive);
        // What the other program wrote stays.
        EXPECT_EQ(read_file(c.archive), theirs);
        EXPECT_EQ(run("ls -A " + q(d / "tmp")).output, "");
    }
}

TEST_F(Existing, CommentChangesMeetOtherUpdatesSafely) {
    write_file(d / "new.txt", "new");
    write_file(d / "theirs.txt", "written by another program");
    // Saved while a pass adds a file: refused, the pass's entry stays.
    Zip editor, update;
    editor.SetArchiveFile(zip_path());
    ASSERT_EQ(editor.OpenArchiveDirectory(), 3);
    editor.SetArchiveComment("the editor's comment");
    // The editor's save happens while the update holds the archive, so the save is refused with
    // 25235.
    update.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) { editor.SaveDirectoryChanges(); };
    SetLines(update.FileSpec, {d / "new.txt"});
    update.SetArchiveFile(zip_path());
    EXPECT_EQ(update.Compress(), 1);
    EXPECT_EQ(editor.codes(), std::vector<int>{25235});
    EXPECT_EQ(raw_entries(zip_path()).count("new.txt"), 1u);

    // Another program replaces the archive while the changed directory is
    // written: what it wrote stays.
    Zip late;
    late.SetArchiveFile(zip_path());
    late.SetTempDir(d / "tmp");
    // The directory now holds 4 entries, including new.txt from the update above.
    ASSERT_EQ(late.OpenArchiveDirectory(), 4);
    late.SetArchiveComment("too late");
    std::string theirs;
    // Runs just before the temporary archive would be moved into place, so the other program's
    // change comes as late as it can.
    late.OnTmpFileMoveBegin = [&](TStream32&, const std::string&, const std::string&) {
        ASSERT_EQ(run("cd " + q(d.path()) + " && zip -q " + q(zip_path()) + " theirs.txt").status, 0);
        theirs = read_file(zip_path());
    };
    late.SaveDirectoryChanges();
    EXPECT_EQ(late.codes(), std::vector<int>{25246});
    EXPECT_EQ(read_file(zip_path()), theirs);
    EXPECT_EQ(run("ls -A " + q(d / "tmp")).output, "");
}

TEST(Update, ProgressByArchiveEndsAtHundredWhenAnEntryIsReplaced) {
    ScratchDir d;
    write_file(d / "a.bin", random_bytes(300000, 1));
    Zip first;
    // Stored entries make the progress depend only on bytes copied.
    first.SetCompressMethod(cmStore);
    SetLines(first.FileSpec, {d / "a.bin"});
    first.SetArchiveFile(d / "a.zip");
    ASSERT_EQ(first.Compress(), 1);
    struct Case {
        const char* what;
        TSwitch sw;
        bool replace;
    } cases[] = {{"refreshed", swRefresh, false}, {"replaced", swAdd, true}};
    std::size_t size = 300000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds one byte and seeds random_bytes with the size, so a.bin differs from its
        // stored entry in both size and content.
        ++size;
        write_file(d / "a.bin", random_bytes(size, static_cast<unsigned>(size)));
        Zip zip;
        zip.SetCompressMethod(cmStore);
        zip.Switch = c.sw;
        if (c.replace)
            zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t,
                                   uint32_t, int, int, bool& r) { r = true; };
        std::vector<int> by_archive;
        // The second argument is progress over the whole archive.
        zip.OnProgress = [&](TZipCommon&, uint8_t, uint8_t b) { by_archive.push_back(b); };
        SetLines(zip.FileSpec, {d / "a.bin"});
        zip.SetArchiveFile(d / "a.zip");
        ASSERT_EQ(zip.Compress(), 1);
        ASSERT_GE(by_archive.size(), 2u);
        // The last report is the (0, 0) before the directory; the one before it
        // comes when the data are done.
        EXPECT_EQ(by_archive[by_archive.size() - 2], 100);
        EXPECT_TRUE(std::is_sorted(by_archive.begin(), by_archive.end() - 1));
    }
}

TEST(Update, EntriesThatFailEndWithTheirCrcNotPassed) {
    ScratchDir d;
    write_file(d / "src/a.txt", "first");
    write_file(d / "src/b.bin", random_bytes(1u << 20));
    write_file(d / "src/c.txt", "third");
    struct Case {
        const char* what;
        std::function<void(Zip&)> arm;
        int code;
    } cases[] = {
        {"the file vanished after the scan",
         [&](Zip& z) {
             // a.txt is removed after the scan found it and just before it is read.
             z.OnBegin = [&](TZipCommon&, const std::string& f, int, bool&) {
                 if (ExtractFileName(f) == "a.txt") std::remove(f.c_str());
             };
         },
         25235},
        {"the temporary folder is full (a file-size limit)", [](Zip&) {}, 25160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(d / "src/a.txt", "first");
        Zip zip;
        std::vector<std::string> ends;
        zip.OnEnd = [&](TZipCommon&, const std::string& f, bool pass) { ends.push_back(f + (pass ? " True" : " False")); };
        c.arm(zip);
        SetLines(zip.FileSpec, {d / "src/"});
        zip.SetTempDir(d / "tmp");
        zip.SetArchiveFile(d / "out.zip");
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // With SIGXFSZ ignored, a write past the limit fails instead of ending the test process.
        // The old handler and limit are restored after the pass.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.code == 25160) {
            rlimit small = saved;
            // A 256 KiB soft limit, while b.bin is 1 MiB of random bytes that cannot shrink under
            // compression.
            small.rlim_cur = 256 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const int written = zip.Compress();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        // When a.txt vanishes, its OnEnd says False and the other two are still stored.
        if (c.code == 25235) {
            EXPECT_EQ(written, 2);
            EXPECT_EQ(ends, (std::vector<std::string>{"a.txt False", "b.bin True", "c.txt True"}));
        } else {
            EXPECT_EQ(written, 0);
            // When the limit is hit, b.bin ends False, c.txt never starts and no archive is
            // created.
            EXPECT_EQ(ends, (std::vector<std::string>{"a.txt True", "b.bin False"}));
            EXPECT_FALSE(exists(d / "out.zip"));
        }
        EXPECT_EQ(zip.codes(), std::vector<int>{c.code});
        std::remove((d / "out.zip").c_str());
    }
}

// A file whose new version cannot be stored (gone before it is read, or
// changed while it is read) leaves its entry as the archive held it, under
// every switch that replaces entries and whatever else the pass writes; a
// file moved into the archive is deleted only when it is stored.
TEST_F(Existing, EntriesWhoseNewVersionCannotBeStoredAreKept) {
    const std::string base = read_file(zip_path());
    const auto before = raw_entries(zip_path());
    const std::string b = d / "src/b.txt";
    struct Fault {
        const char* what;
        bool at_begin;  // else at the first progress report of b.txt
        std::function<void()> apply;
        int code;
        std::string reason;  // of a file that changed; else what became of it
    } faults[] = {
        {"deleted before it is read", true, [&] { std::remove(b.c_str()); }, 25235, "gone"},
        {"made unreadable", true, [&] { std::remove(b.c_str()); ::mkdir(b.c_str(), 0755); }, 25235, "no file"},
        {"grew while it was read", false, [&] { std::ofstream(b, std::ios::app) << "more"; }, 25136, "it grew while it was read"},
        {"shrank while it was read", false, [&] { ::truncate(b.c_str(), 10); }, 25136, "it shrank while it was read"},
    };
    struct Mode {
        const char* what;
        TSwitch sw;
        std::string password;
        TCompressMethod method;
    } modes[] = {{"add", swAdd, "", cmDeflate},
                 {"refresh", swRefresh, "", cmDeflate},
                 {"move", swMove, "", cmDeflate},
                 {"add with a password", swAdd, "pw", cmDeflate},
                 {"add, stored", swAdd, "", cmStore}};
    for (const auto& fault : faults) {
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string(fault.what) + ", " + mode.what);
            // Each round restores the archive. The rmdir on the next line removes the folder that
            // the "made unreadable" fault leaves at b's path.
            write_file(zip_path(), base);
            // Both files are newer than their entries; a.txt is stored.
            ::rmdir(b.c_str());
            write_file(d / "src/a.txt", "new a");
            // 300000 bytes make sure b is read in more than one step, so a progress report arrives
            // while it is being read.
            write_file(b, text_bytes(300000, 5));
            set_mtime(d / "src/a.txt", 1800000000);
            set_mtime(b, 1800000000);
            Zip zip;
            SetLines(zip.FileSpec, {d / "src/a.txt", b});
            zip.Switch = mode.sw;
            zip.Password = mode.password;
            zip.SetCompressMethod(mode.method);
            zip.DeleteOptions = doFinal;
            zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t,
                                   uint32_t, int, int, bool& r) { r = true; };
            std::string current;
            bool done = false;
            std::vector<bool> replacing;
            // ReplacesArchivedEntry must be true for both a.txt and b.txt, since both have entries
            // in the archive.
            zip.OnBegin = [&](TZipCommon& z, const std::string& f, int, bool&) {
                current = f;
                replacing.push_back(static_cast<TZip&>(z).ReplacesArchivedEntry());
                if (f == b && fault.at_begin) fault.apply();
            };
            // The fault is applied once, at the first progress report for b.
            zip.OnProgress = [&](TZipCommon&, uint8_t, uint8_t) {
                if (current != b || fault.at_begin || done) return;
                done = true;
                fault.apply();
            };
            zip.SetArchiveFile(zip_path());
            EXPECT_EQ(zip.Compress(), 1);
            ASSERT_EQ(zip.errors.size(), 1u);
            EXPECT_EQ(zip.errors[0].code, fault.code);
            if (fault.code == 25136) {
                // Said of the file, with the reason.
                EXPECT_EQ(zip.errors[0].file, b);
                EXPECT_EQ(zip.errors[0].ext, fault.reason);
            }
            EXPECT_EQ(replacing, (std::vector<bool>{true, true}));
            const auto after = raw_entries(zip_path());
            ASSERT_EQ(after.size(), 3u);
            EXPECT_EQ(after.at("b.txt"), before.at("b.txt"));
            EXPECT_EQ(after.at("c.bin"), before.at("c.bin"));
            const std::string pw = mode.password.empty() ? "" : " -P " + mode.password;
            EXPECT_EQ(run("unzip" + pw + " -p " + q(zip_path()) + " a.txt").output, "new a");
            // b.txt still unpacks to the 2000 bytes that SetUp packed.
            EXPECT_EQ(run("unzip -p " + q(zip_path()) + " b.txt").output, text_bytes(2000, 2));
            if (mode.password.empty()) expect_peers_accept(zip_path());
            else EXPECT_EQ(run("unzip" + pw + " -tq " + q(zip_path())).status, 0);
            // Under move a.txt was stored, so it is deleted; b was not stored, so it is not
            // removed by the pass.
            EXPECT_EQ(exists(d / "src/a.txt"), mode.sw != swMove);
            EXPECT_EQ(exists(b), fault.reason != "gone");
        }
    }
    // Nothing else to write: the archive is not touched.
    write_file(zip_path(), base);
    const Snapshot start = snapshot(zip_path());
    ::rmdir(b.c_str());
    write_file(b, "newer b");
    set_mtime(b, 1800000000);
    Zip zip;
    SetLines(zip.FileSpec, {b});
    zip.OnReplaceFile = [](TZipCommon&, const std::string&, const std::string&, double, double, uint32_t, uint32_t,
                           int, int, bool& r) { r = true; };
    // Removing b at its start leaves nothing to write, so the pass returns 0 and the archive stays
    // untouched.
    zip.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) { std::remove(b.c_str()); };
    zip.SetArchiveFile(zip_path());
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(zip.codes(), std::vector<int>{25235});
    EXPECT_TRUE(snapshot(zip_path()) == start);
}

// An encrypted entry takes two passes over its file (its CRC, then its
// data): a file that changes between them is not stored, so no entry holds
// a size or CRC other than its bytes', and a move keeps the file.
TEST(Update, EncryptedFileChangedBetweenItsPassesIsNotStored) {
    ScratchDir d;
    const std::string f = d / "grows.log";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string reason;
    } cases[] = {
        {"grown", [&] { std::ofstream(f, std::ios::app) << text_bytes(5000, 9); }, "it grew while it was read"},
        {"rewritten in place", [&] { write_file(f, text_bytes(300000, 8)); }, "it changed while it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(f, text_bytes(300000, 7));
        std::remove((d / "m.zip").c_str());
        Zip zip;
        SetLines(zip.FileSpec, {f, d / "other.txt"});
        write_file(d / "other.txt", "other");
        zip.Password = "secret";
        zip.Switch = swMove;
        zip.DeleteOptions = doFinal;
        bool changed = false;
        // After the first pass has read the whole file.
        zip.OnProgress = [&](TZipCommon& z, uint8_t by_file, uint8_t) {
            // by_file reaching 100 on grows.log marks the end of the first pass over the file; the
            // change comes before the second one.
            if (changed || by_file != 100 || ExtractFileName(z.CurrentEntryName()) != "grows.log") return;
            changed = true;
            c.change();
        };
        zip.SetArchiveFile(d / "m.zip");
        EXPECT_EQ(zip.Compress(), 1);
        ASSERT_EQ(zip.errors.size(), 1u);
        EXPECT_EQ(zip.errors[0].code, 25136);
        EXPECT_EQ(zip.errors[0].ext, c.reason);
        // The file that changed stays, other.txt is moved into the archive, and the archive holds
        // only other.txt, which checks with the password.
        EXPECT_TRUE(exists(f));
        EXPECT_FALSE(exists(d / "other.txt"));
        EXPECT_EQ(run("unzip -Z1 " + q(d / "m.zip")).output, "other.txt\n");
        const Result t = run("unzip -P secret -t " + q(d / "m.zip"));
        EXPECT_EQ(t.status, 0) << t.output;
    }
}

// A large file deflated in blocks on several threads that shrinks meanwhile
// is not stored; the blocks in flight end first, and the other files are.
TEST(Update, FileThatShrinksWhileItsBlocksAreDeflatedIsNotStored) {
    ScratchDir d;
    const std::string f = d / "big.bak";
    write_file(f, text_bytes(4u << 20, 3));
    write_file(d / "small.txt", "small");
    Zip zip;
    // Four threads deflate big.bak's 4 MiB in blocks at the same time.
    zip.Threads = 4;
    SetLines(zip.FileSpec, {f, d / "small.txt"});
    bool cut = false;
    zip.OnProgress = [&](TZipCommon& z, uint8_t, uint8_t) {
        if (cut || ExtractFileName(z.CurrentEntryName()) != "big.bak") return;
        cut = true;
        // At the first progress report, the file is cut to 1 MiB while blocks may still be in
        // flight.
        ASSERT_EQ(::truncate(f.c_str(), 1u << 20), 0);
    };
    zip.SetArchiveFile(d / "out.zip");
    EXPECT_EQ(zip.Compress(), 1);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25136);
    EXPECT_EQ(zip.errors[0].file, f);
    EXPECT_EQ(zip.errors[0].ext, "it shrank while it was read");
    EXPECT_EQ(run("unzip -Z1 " + q(d / "out.zip")).output, "small.txt\n");
    EXPECT_EQ(run("unzip -tq " + q(d / "out.zip")).status, 0);
}

// A move removes a source only while it is still the file whose bytes the
// archive holds: one written after its entry (a live log), or another file
// put at its name (the log rotated), stays, is named, and the pass says so.
// So does a file already gone. Deleted at once or moved to the trash alike.
TEST(Update, MoveRemovesASourceOnlyAsItWasPacked) {
    struct Case {
        const char* what;
        std::function<void(const std::string& log)> after_entry;
        std::string reason;  // "": removed
        std::string log;     // what app.log holds afterwards
    } cases[] = {
        {"unchanged", [](const std::string&) {}, "", ""},
        {"grown", [](const std::string& log) { std::ofstream(log, std::ios::app) << "line 3\n"; },
         "it changed after it was packed", "line 1\nline 2\nline 3\n"},
        {"rotated",
         [](const std::string& log) {
             ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
             write_file(log, "new line\n");
         },
         "another file has its name now", "new line\n"},
        {"rewritten at its size",
         [](const std::string& log) {
             // Later than the packing by more than the clock's step.
             ::usleep(20000);
             write_file(log, "LINE 1\nLINE 2\n");
         },
         "it changed after it was packed", "LINE 1\nLINE 2\n"},
        {"gone", [](const std::string& log) { std::remove(log.c_str()); }, "it is no longer there", ""},
    };
    // Every case runs both with immediate deletion and with the trash.
    for (const TDeleteOptions mode : {doFinal, doAllowUndo}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == doFinal ? ", deleted" : ", to the trash"));
            ScratchDir d;
            ::setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
            const std::string log = d / "logs/app.log";
            write_file(log, "line 1\nline 2\n");
            write_file(d / "logs/other.log", "other\n");
            Zip zip;
            SetLines(zip.FileSpec, {d / "logs/*.log"});
            zip.Switch = swMove;
            zip.DeleteOptions = mode;
            std::vector<std::string> deleted;
            zip.OnDeleteFile = [&](TZipCommon&, const std::string& f, int, int) { deleted.push_back(f); };
            // After the entry is written, before the pass ends.
            zip.OnEnd = [&](TZipCommon&, const std::string& f, bool) {
                // OnEnd gets the entry name, so "app.log" fires after its entry is written and
                // before the sources are removed.
                if (f == "app.log") c.after_entry(log);
            };
            zip.SetArchiveFile(d / "logs.zip");
            // Both logs are stored in every case, even when app.log is not removed.
            EXPECT_EQ(zip.Compress(), 2);
            EXPECT_EQ(run("unzip -p " + q(d / "logs.zip") + " app.log").output, "line 1\nline 2\n");
            EXPECT_FALSE(exists(d / "logs/other.log"));
            if (c.reason.empty()) {
                EXPECT_TRUE(zip.errors.empty());
                EXPECT_EQ(deleted, (std::vector<std::string>{log, d / "logs/other.log"}));
            } else {
                ASSERT_EQ(zip.errors.size(), 1u);
                EXPECT_EQ(zip.errors[0].code, 25248);
                EXPECT_EQ(zip.errors[0].file, log);
                EXPECT_EQ(zip.errors[0].ext, c.reason);
                EXPECT_EQ(deleted, std::vector<std::string>{d / "logs/other.log"});
            }
            if (c.log.empty()) {
                EXPECT_FALSE(exists(log));
            } else {
                EXPECT_EQ(read_file(log), c.log);
            }
            // The rotated log is left as it is, and nothing else is in the folder.
            const std::string left = run("ls -A " + q(d / "logs")).output;
            // Nothing is left when app.log is gone; for "rotated" both app.log and app.log.1
            // remain; otherwise app.log alone.
            EXPECT_EQ(left, c.log.empty() ? "" : std::string(c.what) == "rotated" ? "app.log\napp.log.1\n" : "app.log\n");
            // The trash holds what the move took, and only that.
            if (mode == doAllowUndo) {
                const std::string trashed = run("ls -A " + q(d / "data/Trash/files")).output;
                EXPECT_EQ(trashed, c.reason.empty() ? "app.log\nother.log\n" : "other.log\n");
                if (c.reason.empty()) {
                    EXPECT_EQ(read_file(d / "data/Trash/files/app.log"), "line 1\nline 2\n");
                }
            }
            ::unsetenv("XDG_DATA_HOME");
        }
    }
}
