// The ZIP writer and the compress pass, checked byte for byte.

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <zlib.h>

#include "archive/arcGbls.h"
#include "archive/arcZip.h"
#include "RecordingZip.h"
#include "TestUtil.h"

using namespace archive;
using namespace archive_test;

namespace {

// Checks the ZIP writer byte by byte by parsing its output with a small reader. entries() follows
// the end record to the central directory, then to each local header and its data; inflate_raw and
// crc_of recheck the payload with zlib. Entry holds one central record's fields plus the
// compressed bytes found after its local header. The tests drive the recording Zip, read its
// errors and codes() after each pass, and several also run unzip or Python's zipfile on the
// result. Each test works in its own ScratchDir, so every case starts in an empty folder.
struct Entry {
    uint32_t flags, method, dos, crc, csize, usize, ext_attr, int_attr, offset, made_by, needed;
    std::string name;
    std::string data;  // bytes after the local header's name
};

// Reads the central directory and each entry's local header and data.
std::vector<Entry> entries(const std::string& zip) {
    std::vector<Entry> out;
    // This assumes there is no archive comment, so the end record is exactly the last 22 bytes.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(u32(zip, end), 0x06054B50u);
    // Offset 10 of the end record is the total entry count, and offset 16 is the central
    // directory's starting offset.
    const uint32_t count = u16(zip, end + 10);
    std::size_t at = u32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(u32(zip, at), 0x02014B50u);
        Entry e{};
        // These are the fixed central header offsets: version made by at 4, needed at 6, flags at
        // 8, method at 10, DOS time at 12, CRC at 16, sizes at 20 and 24, and the name after the
        // 46-byte fixed part.
        e.made_by = u16(zip, at + 4);
        e.needed = u16(zip, at + 6);
        e.flags = u16(zip, at + 8);
        e.method = u16(zip, at + 10);
        e.dos = u32(zip, at + 12);
        e.crc = u32(zip, at + 16);
        e.csize = u32(zip, at + 20);
        e.usize = u32(zip, at + 24);
        const uint32_t nl = u16(zip, at + 28);
        e.int_attr = u16(zip, at + 36);
        e.ext_attr = u32(zip, at + 38);
        e.offset = u32(zip, at + 42);
        e.name = zip.substr(at + 46, nl);
        // The local header repeats fields 6..29 of the central one's 8..31.
        EXPECT_EQ(zip.substr(e.offset + 6, 24), zip.substr(at + 8, 24));
        EXPECT_EQ(u32(zip, e.offset), 0x04034B50u);
        // The data is read straight after the name. This matches the real data only when the local
        // extra field is empty, and OneFileRecordsByteForByte checks that it is.
        e.data = zip.substr(e.offset + 30 + nl, e.csize);
        out.push_back(e);
        // The next record follows the name, the extra field (length at +30) and the comment
        // (length at +32).
        at += 46 + nl + u16(zip, at + 30) + u16(zip, at + 32);
    }
    // After the last record the position must land exactly on the end record, so any stray bytes
    // between them fail the test.
    EXPECT_EQ(at, end);
    return out;
}

std::string inflate_raw(const std::string& data, std::size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    // Window bits of -15 select raw deflate with no zlib wrapper, which is how ZIP entries store
    // it.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer is exactly size bytes, so the stream must end within it. Longer output
    // would leave Z_STREAM_END unreached.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

uint32_t crc_of(const std::string& s) {
    // A CRC-32 seeded with 0, the same value the writer stores for a whole file.
    return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

}  // namespace

TEST(Zip, OneFileRecordsByteForByte) {
    ScratchDir d;
    const std::string data = text_bytes(1000);
    write_file(d / "Backup_X.bak", data);
    ::utimensat(AT_FDCWD, (d / "Backup_X.bak").c_str(), nullptr, 0);
    Zip zip;
    SetLines(zip.FileSpec, {d / "Backup_X.bak"});
    zip.SetArchiveFile(d / "Backup_X.zip");
    ASSERT_EQ(zip.Compress(), 1);
    EXPECT_TRUE(zip.errors.empty());
    const std::string z = read_file(d / "Backup_X.zip");
    const auto e = entries(z);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "Backup_X.bak");
    // Version 20 in both fields for a plain ASCII name. The name tests below expect 0x314 for
    // flagged or raw UTF-8 names.
    EXPECT_EQ(e[0].made_by, 20u);
    EXPECT_EQ(e[0].needed, 20u);
    EXPECT_EQ(e[0].flags, 0u);
    EXPECT_EQ(e[0].method, 8u);
    EXPECT_EQ(e[0].crc, crc_of(data));
    EXPECT_EQ(e[0].usize, 1000u);
    // Internal attribute bit 0 marks the entry as text. External 0x20 is the DOS archive attribute
    // bit.
    EXPECT_EQ(e[0].int_attr, 1u);
    EXPECT_EQ(e[0].ext_attr, 0x20u);
    EXPECT_EQ(e[0].offset, 0u);
    struct stat st {};
    ::stat((d / "Backup_X.bak").c_str(), &st);
    EXPECT_EQ(e[0].dos, FileTimeToDos(st.st_mtime));
    EXPECT_EQ(inflate_raw(e[0].data, 1000), data);
    EXPECT_EQ(u16(z, 26), 12u);  // name length
    EXPECT_EQ(u16(z, 28), 0u);   // extra length
    const std::size_t end = z.size() - 22;
    // 58 is the 46-byte fixed central record plus the 12-byte name. The offset 30 + 12 + csize
    // puts the directory right after the one local header and its data, so no data descriptor sits
    // between them.
    EXPECT_EQ(u32(z, end + 12), 58u);                       // central directory size
    EXPECT_EQ(u32(z, end + 16), 30u + 12u + e[0].csize);  // its offset
    // One entry on this disk, and an archive comment length of zero.
    EXPECT_EQ(u16(z, end + 8), 1u);
    EXPECT_EQ(u16(z, end + 20), 0u);
}

TEST(Zip, StoreOrDeflateChoices) {
    ScratchDir d;
    write_file(d / "src/empty.dat", "");
    write_file(d / "src/rand100.dat", random_bytes(100));
    write_file(d / "src/rand300.dat", random_bytes(300));
    write_file(d / "src/a.zip", text_bytes(5000));
    write_file(d / "src/b.jpg", text_bytes(5000));
    Zip zip;
    // A trailing slash takes the folder's files.
    SetLines(zip.FileSpec, {d / "src/"});
    SetLines(zip.StoreFilesOfType, {"ZIP", "jpg"});
    zip.Password = "";
    zip.SetArchiveFile(d / "out.zip");
    ASSERT_EQ(zip.Compress(), 5);
    // Lines that lack the dot get one; only upper-case lines ever match.
    EXPECT_EQ(Lines(zip.StoreFilesOfType), (std::vector<std::string>{".ZIP", ".jpg"}));
    std::map<std::string, Entry> by;
    for (auto& e : entries(read_file(d / "out.zip"))) by[e.name] = e;
    EXPECT_EQ(by["empty.dat"].method, 0u);
    EXPECT_EQ(by["empty.dat"].crc, 0u);
    EXPECT_EQ(by["empty.dat"].csize, 0u);
    // For random bytes, deflate output exceeds the input. At 100 bytes the writer falls back to
    // storing.
    EXPECT_EQ(by["rand100.dat"].method, 0u);  // deflated form larger: stored
    EXPECT_EQ(by["rand100.dat"].data, random_bytes(100));
    EXPECT_EQ(by["rand300.dat"].method, 8u);  // 257 bytes or more stay deflated
    EXPECT_GT(by["rand300.dat"].csize, 300u);
    // a.zip is stored through the .ZIP line although its own extension is lower-case. b.jpg,
    // listed only as lower-case .jpg, is deflated.
    EXPECT_EQ(by["a.zip"].method, 0u);
    EXPECT_EQ(by["b.jpg"].method, 8u);
}

TEST(Zip, LevelsFlagsAndPassword) {
    ScratchDir d;
    const std::string data = text_bytes(20000);
    write_file(d / "f.txt", data);
    write_file(d / "empty.txt", "");
    // The flag column is the expected general-purpose flags. Bit 0 marks encryption, and bits 1
    // and 2 carry the deflate option: 0 normal, 2 maximum, 4 fast. The S type stores (method 0),
    // so at most bit 0 is set.
    struct Case {
        TDeflateType type;
        std::string password;
        uint32_t flags;
    } cases[] = {
        {dtDeflateN, "", 0}, {dtDeflateX, "", 2}, {dtDeflateF, "", 4}, {dtDeflateX, "secret", 3},
        {dtDeflateS, "secret", 1},
    };
    for (const auto& c : cases) {
        Zip zip;
        SetLines(zip.FileSpec, {d / "*.txt"});
        zip.DeflateType = c.type;
        zip.Password = c.password;
        // The type number and the password go into the file name, so each case writes its own
        // archive.
        const std::string out = d / ("out" + std::to_string(c.type) + c.password + ".zip");
        zip.SetArchiveFile(out);
        ASSERT_EQ(zip.Compress(), 2);
        const auto e = entries(read_file(out));
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].name, "empty.txt");
        EXPECT_EQ(e[0].flags, 0u);  // an empty file is never encrypted
        EXPECT_EQ(e[0].csize, 0u);
        EXPECT_EQ(e[1].flags, c.flags) << c.type;
        EXPECT_EQ(e[1].method, c.type == dtDeflateS ? 0u : 8u);
        EXPECT_EQ(e[1].crc, crc_of(data));
        if (!c.password.empty()) {
            std::string body = e[1].data;
            // Traditional ZIP decryption. The first 12 decrypted bytes are the encryption header,
            // and its last byte is the CRC's high byte when no data descriptor is used; a reader
            // checks the password with it.
            TZipCipher k;
            k.InitKeys(c.password);
            k.Decrypt(body.data(), body.size());
            EXPECT_EQ(static_cast<uint8_t>(body[11]), crc_of(data) >> 24);
            const std::string payload = body.substr(12);
            EXPECT_EQ(c.type == dtDeflateS ? payload : inflate_raw(payload, data.size()), data);
        }
    }
}

// The first name's non-ASCII characters have code page 850 forms and are rewritten into them,
// unflagged. The second name's character has none, so it keeps its UTF-8 bytes and gets bit 11
// (0x800).
TEST(Zip, NamesOutsideCodePage850AreFlaggedUtf8) {
    ScratchDir d;
    write_file(d / "A\xC3\xA7\xC3\xA3o.txt", "x");
    write_file(d / "\xE6\x97\xA5.txt", "y");
    Zip zip;
    SetLines(zip.FileSpec, {d / "*"});
    zip.SetArchiveFile(d / "n.zip");
    ASSERT_EQ(zip.Compress(), 2);
    const auto e = entries(read_file(d / "n.zip"));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "A\x87\xC6o.txt");
    EXPECT_EQ(e[0].flags & 0x800, 0u);
    EXPECT_EQ(e[1].name, "\xE6\x97\xA5.txt");
    EXPECT_EQ(e[1].flags & 0x800, 0x800u);
}

// Each setting writes each kind of name as readers expect it, and reads it
// back under the name the file has: a second pass finds every entry.
TEST(Zip, EveryKindOfNameIsWrittenAndFoundAgain) {
    // The three names are: one that maps to code page 850, one valid UTF-8 name that does not, and
    // one that is not valid UTF-8 at all. The expected made_by of 0x314 is version 20 (0x14) made
    // on host 3, Unix.
    const std::string cp850 = "A\xC3\xA7\xC3\xA3o.txt", utf8 = "\xE6\x97\xA5.txt", latin1 = "rel\xE9.txt";
    struct Case {
        const char* what;
        bool translate, utf8_names;
        std::string cp850_bytes;
        uint32_t cp850_flags, cp850_made_by;
    } cases[] = {
        {"code page 850 (the default)", true, false, "A\x87\xC6o.txt", 0, 20},
        {"UTF-8 names", true, true, cp850, 0x800, 0x314},
        {"no translation", false, false, cp850, 0x800, 0x314},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        for (const std::string& n : {cp850, utf8, latin1}) write_file(d / ("src/" + n), n);
        // Both passes apply the same case settings, so the second pass looks up names exactly as
        // the first one wrote them.
        auto pass = [&](Zip& zip) {
            zip.TranslateOemChar = c.translate;
            zip.Utf8Names = c.utf8_names;
            SetLines(zip.FileSpec, {d / "src/*"});
            zip.SetArchiveFile(d / "n.zip");
            return zip.Compress();
        };
        Zip first;
        ASSERT_EQ(pass(first), 3);
        const std::string bytes = read_file(d / "n.zip");
        const auto e = entries(bytes);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].name, c.cp850_bytes);
        EXPECT_EQ(e[0].flags & 0x800, c.cp850_flags);
        EXPECT_EQ(e[0].made_by, c.cp850_made_by);
        // Not UTF-8 at all: its own bytes, never flagged, made on Unix.
        EXPECT_EQ(e[1].name, latin1);
        EXPECT_EQ(e[1].flags & 0x800, 0u);
        EXPECT_EQ(e[1].made_by, 0x314u);
        EXPECT_EQ(e[2].name, utf8);
        EXPECT_EQ(e[2].flags & 0x800, 0x800u);
        // Python's zipfile must list the archive without error, so every kind of name is readable
        // there.
        EXPECT_EQ(run("/usr/bin/python3 -m zipfile -l " + std::string("'") + (d / "n.zip") + "'").status, 0);
        // Unchanged files: every entry is found, none is added.
        Zip second;
        // The second pass over the same files returns 0, reports 25270 once per entry, and leaves
        // the archive bytes unchanged.
        EXPECT_EQ(pass(second), 0);
        EXPECT_EQ(second.codes(), (std::vector<int>{25270, 25270, 25270}));
        EXPECT_EQ(read_file(d / "n.zip"), bytes);
    }
}

// No file matches, so the pass reports Nothing to do. It creates neither the archive nor any
// temporary file, and the folder stays empty.
TEST(Zip, NothingToDoLeavesNoArchive) {
    ScratchDir d;
    Zip zip;
    SetLines(zip.FileSpec, {d / "missing.bak"});
    zip.SetArchiveFile(d / "missing.zip");
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25268);
    EXPECT_EQ(ErrorText(25268), "Nothing to do");
    EXPECT_FALSE(exists(d / "missing.zip"));
    EXPECT_EQ(run("ls -A '" + d.path() + "'").output, "");
}

TEST(Zip, EventOrderOfAPass) {
    ScratchDir d;
    write_file(d / "one.bak", text_bytes(1000));
    Zip zip;
    std::vector<std::string> ev;
    // Consecutive duplicates are dropped, so a burst of Progress or TmpProgress calls counts once
    // and the order stays comparable.
    auto add = [&](const std::string& s) {
        if (ev.empty() || ev.back() != s) ev.push_back(s);
    };
    zip.OnActivate = [&](TObject*) { add("Activate"); };
    zip.OnFileScanStatus = [&](TZipCommon&, const std::string&, int, double) { add("FileScanStatus"); };
    zip.OnBegin = [&](TZipCommon&, const std::string& f, int n, bool&) {
        add("Begin " + f + " " + std::to_string(n));
    };
    zip.OnProgress = [&](TZipCommon&, uint8_t a, uint8_t b) { add(a == 0 && b == 0 ? "Progress 0 0" : "Progress"); };
    zip.OnEnd = [&](TZipCommon&, const std::string& f, bool ok) { add("End " + f + (ok ? " True" : " False")); };
    zip.OnRead = [&](TZipCommon&, int64_t o, int n) { add("Read " + std::to_string(o) + " " + std::to_string(n)); };
    zip.OnTmpFileMoveBegin = [&](TStream32&, const std::string&, const std::string&) { add("MoveBegin"); };
    zip.OnTmpFileProgress = [&](TZipCommon&, uint8_t, uint8_t) { add("TmpProgress"); };
    zip.OnTmpFileMoveEnd = [&](TStream32&) { add("MoveEnd"); };
    zip.OnDeactivate = [&](TObject*) { add("Deactivate"); };
    zip.OnElapsedTime = [&](TZipCommon&, float s) { add(s >= 0 ? "Elapsed" : "bad"); };
    SetLines(zip.FileSpec, {d / "one.bak"});
    zip.SetArchiveFile(d / "one.zip");
    ASSERT_EQ(zip.Compress(), 1);
    // OnBegin gets the full source path and the running number 1, while OnEnd gets the stored
    // name. After the entries, a Progress of (0, 0) and a Read of (0, 0) come first, then the
    // temporary file is moved into place, and the elapsed time comes last.
    EXPECT_EQ(ev, (std::vector<std::string>{"Activate", "FileScanStatus", "Begin " + d / "one.bak" + " 1", "Progress",
                                            "End one.bak True", "Progress 0 0", "Read 0 0", "MoveBegin",
                                            "TmpProgress", "MoveEnd", "Deactivate", "Elapsed"}));
    EXPECT_EQ(zip.EntryReport().MethodName, "DeflateN");
}

TEST(Zip, CancelKeepsEntriesWrittenBefore) {
    ScratchDir d;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) write_file(d / "src" + "/" + n, text_bytes(5000));
    for (int cancel_at : {1, 2, 3}) {
        Zip zip;
        SetLines(zip.FileSpec, {d / "src/"});
        // n counts from 1. Cancelling in OnBegin of entry n stops before that entry, so n - 1
        // entries remain. Cancelling at 1 leaves no archive at all.
        zip.OnBegin = [&](TZipCommon& z, const std::string&, int n, bool&) {
            if (n == cancel_at) z.SetCancel(true);
        };
        const std::string out = d / ("c" + std::to_string(cancel_at) + ".zip");
        zip.SetArchiveFile(out);
        // A cancelled pass returns the number of entries written so far, and the archive it keeps
        // must still test clean.
        EXPECT_EQ(zip.Compress(), cancel_at - 1);
        EXPECT_EQ(zip.errors.at(0).code, 25443);
        if (cancel_at == 1) {
            EXPECT_FALSE(exists(out));
        } else {
            EXPECT_EQ(entries(read_file(out)).size(), static_cast<std::size_t>(cancel_at - 1));
            EXPECT_EQ(run("unzip -tq '" + out + "'").status, 0);
        }
    }
}

TEST(Zip, ExtractFalseAndUnreadableFilesAreLeftOut) {
    ScratchDir d;
    write_file(d / "src/a.txt", "a");
    write_file(d / "src/b.txt", "b");
    write_file(d / "src/c.txt", "c");
    ::chmod((d / "src/c.txt").c_str(), 0);
    const bool root = ::geteuid() == 0;
    Zip zip;
    SetLines(zip.FileSpec, {d / "src/"});
    // Setting extract false leaves a.txt out without raising an error.
    zip.OnBegin = [](TZipCommon&, const std::string& f, int, bool& extract) { extract = ExtractFileName(f) != "a.txt"; };
    zip.SetArchiveFile(d / "o.zip");
    EXPECT_EQ(zip.Compress(), root ? 2 : 1);
    const auto e = entries(read_file(d / "o.zip"));
    EXPECT_EQ(e.at(0).name, "b.txt");
    if (!root) {
        ASSERT_EQ(zip.errors.size(), 1u);
        EXPECT_EQ(zip.errors[0].code, 25235);
        // The read failure is reported against the archive path, not against the source file.
        EXPECT_EQ(zip.errors[0].file, d / "o.zip");
    }
}

// FileSpec covers the folder the archive and its temporary data are written to. For both the
// temp-file and the in-memory method, only a.txt may be archived.
TEST(Zip, ArchiveIsNeverScannedIntoItself) {
    ScratchDir d;
    write_file(d / "a.txt", text_bytes(3000));
    for (auto method : {cmTempFile, cmInMemory}) {
        Zip zip;
        SetLines(zip.FileSpec, {d.path() + "/"});
        zip.SetTempDir(d.path());
        zip.CompressionMethod = method;
        zip.SetArchiveFile(d / "self.zip");
        ASSERT_EQ(zip.Compress(), 1);
        const auto e = entries(read_file(d / "self.zip"));
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].name, "a.txt");
        std::remove((d / "self.zip").c_str());
    }
}

// A size or offset field of 0xFFFFFFFF, or a count of 0xFFFF, sends a reader
// to a ZIP64 record: what would need one is refused before anything is
// written.
TEST(Zip, SourcesBeyondTheFormatAreRefusedBeforeWriting) {
    const struct {
        const char* size;
        bool stored_encrypted;
        std::string why;
    } cases[] = {
        {"4G", false, " is 4294967296 bytes; an entry holds at most 4,294,967,294 bytes"},
        // Its size field would hold the marker itself.
        {"4294967295", false, " is 4294967295 bytes; an entry holds at most 4,294,967,294 bytes"},
        // Stored with the 12-byte encryption header, its compressed size would.
        {"4294967283", true,
         " takes 4294967295 bytes stored, with its encryption header; an entry holds at most 4,294,967,294 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ScratchDir d;
        // A sparse file occupies no disk space.
        ASSERT_EQ(run(std::string("truncate -s ") + c.size + " '" + d / "big.bak" + "'").status, 0);
        write_file(d / "small.bak", "x");
        // big.zip stands for an earlier archive in the folder. The listing below must match
        // exactly: no new.zip, no temporary file, and the other files untouched.
        write_file(d / "big.zip", "previous archive");
        Zip zip;
        SetLines(zip.FileSpec, {d / "*.bak"});
        zip.SetArchiveFile(d / "new.zip");
        zip.SetTempDir(d.path());
        if (c.stored_encrypted) {
            zip.SetCompressMethod(cmStore);
            zip.Password = "secret";
        }
        // The refusal comes before any entry is written, so the small file that would fit is not
        // archived either, and Compress returns 0.
        EXPECT_EQ(zip.Compress(), 0);
        ASSERT_EQ(zip.errors.size(), 1u);
        EXPECT_EQ(zip.errors[0].code, 25136);
        EXPECT_EQ(zip.errors[0].ext, d / "big.bak" + c.why);
        EXPECT_FALSE(exists(d / "new.zip"));
        EXPECT_EQ(run("ls -A '" + d.path() + "'").output, "big.bak\nbig.zip\nsmall.bak\n");
    }
}

// 0xFFFF entries would put the marker into both counts of the end record.
TEST(Zip, MoreThan65534EntriesAreRefused) {
    ScratchDir d;
    // 65,535 empty files is one more than the 65,534 the writer allows.
    ASSERT_EQ(run("mkdir '" + d / "many" + "' && cd '" + d / "many" +
                  "' && /usr/bin/python3 -c \"[open(str(i),'w').close() for i in range(65535)]\"")
                  .status,
              0);
    Zip zip;
    SetLines(zip.FileSpec, {d / "many/"});
    zip.SetArchiveFile(d / "many.zip");
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25136);
    EXPECT_EQ(zip.errors[0].ext, "an archive holds at most 65,534 entries");
    EXPECT_FALSE(exists(d / "many.zip"));
}

TEST(Zip, TargetThatCannotBeMadeLeavesNoTemporaryFile) {
    ScratchDir d;
    write_file(d / "a.txt", text_bytes(1000));
    write_file(d / "out.zip", "old");
    Zip zip;
    SetLines(zip.FileSpec, {d / "a.txt"});
    zip.CompressionMethod = cmTempFile;
    // TempDir is the scratch folder itself. A temporary file left behind would show up in the
    // listing next to a.txt and the untouched out.zip.
    zip.SetArchiveFile(d / "sub/none/out.zip");  // a target folder that does not exist
    zip.SetTempDir(d.path());
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_FALSE(zip.errors.empty());
    EXPECT_EQ(zip.errors.back().code, 25235);
    EXPECT_EQ(run("ls -A '" + d.path() + "'").output, "a.txt\nout.zip\n");
    EXPECT_EQ(read_file(d / "out.zip"), "old");
}

TEST(Zip, EmptyFoldersAndEncryptedHeaders) {
    ScratchDir d;
    write_file(d / "root/f.txt", "f");
    ::mkdir((d / "root/empty").c_str(), 0755);
    Zip zip;
    SetLines(zip.FileSpec, {d / "root/"});
    // An empty folder is stored as its own entry: the path with a trailing slash, the directory
    // attribute bit 0x10, and method 0.
    zip.StoreEmptySubDirs = true;
    zip.SetArchiveFile(d / "dirs.zip");
    ASSERT_EQ(zip.Compress(), 2);
    const auto e = entries(read_file(d / "dirs.zip"));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "root/empty/");
    EXPECT_EQ(e[0].ext_attr & 0x10, 0x10u);
    EXPECT_EQ(e[0].method, 0u);
    EXPECT_EQ(e[1].name, "f.txt");
    EXPECT_EQ(run("unzip -tq '" + d / "dirs.zip" + "'").status, 0);

    Zip pl;
    SetLines(pl.FileSpec, {d / "root/f.txt"});
    // With encrypted headers, the local and central signatures begin with PL instead of PK. The
    // end record keeps PK, so readers still find the directory.
    pl.EncryptHeaders = true;
    pl.SetArchiveFile(d / "pl.zip");
    ASSERT_EQ(pl.Compress(), 1);
    const std::string z = read_file(d / "pl.zip");
    EXPECT_EQ(z.substr(0, 4), "PL\x03\x04");
    const std::size_t end = z.size() - 22;
    EXPECT_EQ(z.substr(end, 4), "PK\x05\x06");
    EXPECT_EQ(z.substr(u32(z, end + 16), 4), "PL\x01\x02");
    EXPECT_EQ(z.find("f.txt"), std::string::npos);  // the name is encrypted too
}

TEST(Zip, MoveDeletesSourcesOnlyAfterTheArchiveExists) {
    for (bool verify : {false, true}) {
        ScratchDir d;
        write_file(d / "src/a.txt", "a");
        write_file(d / "src/b.txt", "b");
        Zip zip;
        SetLines(zip.FileSpec, {d / "src/"});
        zip.Switch = swMove;
        zip.DeleteOptions = doFinal;
        // With VerifyBeforeDelete the sources are expected to stay and OnDeleteFile never fires.
        // Without it, each source is deleted after the archive is written, and the handler sees a
        // 0-based index and the total.
        zip.VerifyBeforeDelete = verify;
        std::vector<std::string> deleted;
        zip.OnDeleteFile = [&](TZipCommon&, const std::string& f, int n, int max) {
            deleted.push_back(ExtractFileName(f) + " " + std::to_string(n) + "/" + std::to_string(max));
        };
        zip.SetArchiveFile(d / "m.zip");
        ASSERT_EQ(zip.Compress(), 2);
        EXPECT_EQ(entries(read_file(d / "m.zip")).size(), 2u);
        EXPECT_EQ(exists(d / "src/a.txt"), verify);
        EXPECT_EQ(exists(d / "src/b.txt"), verify);
        const std::vector<std::string> expected =
            verify ? std::vector<std::string>() : std::vector<std::string>({"a.txt 0/2", "b.txt 1/2"});
        EXPECT_EQ(deleted, expected);
    }
}

TEST(Zip, DeleteOrRecycleUsesTheTrash) {
    ScratchDir d;
    // Pointing XDG_DATA_HOME into the scratch folder puts the freedesktop trash, its files and its
    // .trashinfo records there. It is unset at the end so later tests see the real one.
    setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
    ::mkdir((d / "data").c_str(), 0700);
    write_file(d / "Backup.bak", "backup");
    EXPECT_TRUE(DeleteOrRecycle(d / "Backup.bak", doAllowUndo));
    EXPECT_FALSE(exists(d / "Backup.bak"));
    EXPECT_EQ(read_file(d / "data/Trash/files/Backup.bak"), "backup");
    const std::string info = read_file(d / "data/Trash/info/Backup.bak.trashinfo");
    // The info record must start with the header, the original path and the DeletionDate key. The
    // date itself varies, so it is not compared.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + d / "Backup.bak" + "\nDeletionDate=", 0), 0u) << info;
    // A second file of the same name gets a name of its own in the trash.
    write_file(d / "Backup.bak", "second");
    EXPECT_TRUE(DeleteOrRecycle(d / "Backup.bak", doAllowUndo));
    EXPECT_EQ(read_file(d / "data/Trash/files/Backup.bak.2"), "second");
    // A missing file answers False; doFinal deletes at once.
    EXPECT_FALSE(DeleteOrRecycle(d / "Backup.bak", doAllowUndo));
    write_file(d / "x", "x");
    EXPECT_TRUE(DeleteOrRecycle(d / "x", doFinal));
    EXPECT_FALSE(exists(d / "x"));
    unsetenv("XDG_DATA_HOME");
}

TEST(Zip, EntryDatesAndStoredNameChanges) {
    ScratchDir d;
    write_file(d / "old.txt", "old");
    write_file(d / "new.txt", "new");
    const timespec old_times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    const timespec new_times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (d / "old.txt").c_str(), old_times, 0);
    ::utimensat(AT_FDCWD, (d / "new.txt").c_str(), new_times, 0);
    struct Case {
        TDateAttribute mode;
        uint32_t old_date, new_date;
    } cases[] = {
        {daFileDate, FileTimeToDos(946684800), FileTimeToDos(1700000000)},
        {daMaxFileDate, FileTimeToDos(1700000000), FileTimeToDos(1700000000)},
    };
    for (const auto& c : cases) {
        Zip zip;
        SetLines(zip.FileSpec, {d / "*.txt"});
        zip.DateAttribute = c.mode;
        zip.SetArchiveFile(d / "dates.zip");
        ASSERT_EQ(zip.Compress(), 2);
        const auto e = entries(read_file(d / "dates.zip"));
        EXPECT_EQ(e.at(0).name, "new.txt");
        EXPECT_EQ(e.at(0).dos, c.new_date);
        EXPECT_EQ(e.at(1).dos, c.old_date);
        std::remove((d / "dates.zip").c_str());
    }
    Zip sys;
    SetLines(sys.FileSpec, {d / "old.txt"});
    sys.DateAttribute = daSysDate;
    sys.SetArchiveFile(d / "sys.zip");
    const uint32_t before = NowDos();
    ASSERT_EQ(sys.Compress(), 1);
    // DOS times keep seconds halved in the low 5 bits. Clearing them in the earlier time lets a
    // stamp rounded within the same minute still compare as not earlier.
    EXPECT_GE(entries(read_file(d / "sys.zip")).at(0).dos, before & ~0x1Fu);

    // A handler may give an entry another stored name (folder part kept).
    Zip renamed;
    SetLines(renamed.FileSpec, {d / "old.txt"});
    // sdAbsoluteNoRoot stores the full path without its leading slash, and the handler replaces
    // only the file name. The expected name is therefore the scratch path plus renamed.txt, minus
    // the first character.
    renamed.StoredDirNames = sdAbsoluteNoRoot;
    renamed.OnStoredNameChange = [](TZipCommon&, const std::string&, std::string& name) { name = "renamed.txt"; };
    renamed.SetArchiveFile(d / "ren.zip");
    ASSERT_EQ(renamed.Compress(), 1);
    EXPECT_EQ(entries(read_file(d / "ren.zip")).at(0).name, (d / "renamed.txt").substr(1));
}

// Entries of 1 MiB or more are deflated in blocks on several threads: one
// raw deflate stream that inflates to the file, with the file's CRC, the same
// bytes whatever the number of threads, and within 0.5 % of one stream.
TEST(ZipParallel, LargeEntriesDeflatedInBlocksInflateToTheFile) {
    ScratchDir d;
    const std::size_t block = 128 * 1024;
    // Text with a stretch that does not deflate in the middle.
    auto data_of = [](std::size_t n) {
        std::string s = text_bytes(n, 11);
        if (n > 600000) s.replace(300000, 200000, random_bytes(200000, 5));
        return s;
    };
    auto pack = [&d](const std::string& data, int threads) {
        write_file(d / "f.bak", data);
        Zip zip;
        zip.Threads = threads;
        SetLines(zip.FileSpec, {d / "f.bak"});
        std::remove((d / "f.zip").c_str());
        zip.SetArchiveFile(d / "f.zip");
        EXPECT_EQ(zip.Compress(), 1);
        EXPECT_TRUE(zip.errors.empty());
        const auto e = entries(read_file(d / "f.zip"));
        return e.empty() ? std::string() : e[0].data;
    };
    // The sizes are: one byte under 1 MiB, exactly 1 MiB, nine 128 KiB blocks (1,179,648), one
    // byte more, and 3 MiB + 77.
    for (const std::size_t size : {std::size_t{1 << 20} - 1, std::size_t{1 << 20}, 9 * block, 9 * block + 1,
                                   std::size_t{3 << 20} + 77}) {
        SCOPED_TRACE(size);
        const std::string data = data_of(size);
        // The same input is packed with 1, 2, 4 and 7 threads. f.zip is rewritten each time, so
        // the header fields read next come from the 7-thread archive.
        const std::string one = pack(data, 1), two = pack(data, 2), four = pack(data, 4), seven = pack(data, 7);
        const auto e = entries(read_file(d / "f.zip"));
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].crc, crc_of(data));
        EXPECT_EQ(e[0].method, 8u);
        EXPECT_EQ(inflate_raw(seven, size), data);
        EXPECT_EQ(inflate_raw(two, size), data);
        EXPECT_EQ(two, four);
        EXPECT_EQ(four, seven);
        if (size < (1u << 20)) {
            EXPECT_EQ(four, one);  // below 1 MiB: one stream, as always
        } else {
            EXPECT_NE(four, one);
            // Above the threshold the block stream differs from the single stream, but it may be
            // at most 0.5 % larger. For example, a 1,000,000-byte single stream allows under
            // 1,005,000.
            EXPECT_LT(static_cast<double>(four.size()), static_cast<double>(one.size()) * 1.005);
        }
    }
}

// Progress and cancel work while blocks are deflated on several threads.
TEST(ZipParallel, ProgressAndCancelWhileDeflatingInBlocks) {
    ScratchDir d;
    // 4 MiB is 32 blocks of 128 KiB, so at least 32 progress reports are expected.
    const std::string data = text_bytes(4 << 20, 3);
    write_file(d / "big.bak", data);
    ::mkdir((d / "tmp").c_str(), 0700);
    {
        Zip zip;
        zip.Threads = 4;
        std::vector<int> by_file;
        zip.OnProgress = [&](TZipCommon&, uint8_t f, uint8_t) { by_file.push_back(f); };
        SetLines(zip.FileSpec, {d / "big.bak"});
        zip.SetArchiveFile(d / "a.zip");
        ASSERT_EQ(zip.Compress(), 1);
        ASSERT_GE(by_file.size(), 32u);  // at least one report per block
        // The file percentages may not fall until the last call. The second-to-last is 100, and
        // the last is the (0, 0) sent for the directory.
        EXPECT_TRUE(std::is_sorted(by_file.begin(), by_file.end() - 1));
        EXPECT_EQ(by_file[by_file.size() - 2], 100);
        EXPECT_EQ(by_file.back(), 0);  // the directory's (0, 0)
    }
    Zip zip;
    zip.Threads = 4;
    zip.OnProgress = [](TZipCommon& s, uint8_t f, uint8_t) {
        // Cancelling once the file passes 30 % stops the parallel deflate. Compress returns 0 with
        // the cancel code, writes no archive and leaves the temporary folder empty.
        if (f > 30) s.SetCancel(true);
    };
    SetLines(zip.FileSpec, {d / "big.bak"});
    zip.SetTempDir(d / "tmp");
    zip.SetArchiveFile(d / "b.zip");
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(zip.codes().front(), 25443);
    EXPECT_FALSE(exists(d / "b.zip"));
    EXPECT_EQ(run("ls -A " + std::string(d / "tmp")).output, "");
}
