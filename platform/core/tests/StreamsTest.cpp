/*
 * Tests the core stream classes: memory and string streams that grow, truncate and copy in memory;
 * file streams opened by mode flags that raise typed exceptions; and handle streams that write
 * parts in one go and read pipes of unknown size. Each test builds its own streams, and the file
 * tests use paths under test_dir() and delete them at the end. Read and Write may return less than
 * asked, while ReadBuffer, WriteBuffer and CopyFrom raise when the full count is not met.
 */
#include "platform/core/Classes.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include "TestDir.h"
#include "platform/core/Streams.h"
#include "platform/core/detail/Files.h"

#include <sys/stat.h>

#include <thread>
#include <unistd.h>

TEST(MemoryStream, ReadWriteSeekSize) {
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    EXPECT_EQ(m.Size(), 5);
    EXPECT_EQ(m.Position(), 5);
    m.SetPosition(1);
    char buf[8] = {};
    // From position 1 of "hello" only 4 bytes remain, so asking for 10 gives 4.
    EXPECT_EQ(m.Read(buf, 10), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(m.Read(buf, 1), 0);
    // Unlike Read, ReadBuffer raises when it cannot fill the whole request.
    try {
        m.ReadBuffer(buf, 1);
        ADD_FAILURE();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
    // soEnd offsets count from the size: 5 + (-2) = 3.
    EXPECT_EQ(m.Seek(-2, soEnd), 3);
    // writing past the end grows the stream, the gap is zeros
    m.SetPosition(8);
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 9);
    // Writing at 8 leaves bytes 5 to 7 as the gap, and index 6 is one of them.
    EXPECT_EQ(m.Bytes()[6], 0);
    // Shrinking below the position pulls the position back to the new size.
    m.SetSize(2);
    EXPECT_EQ(m.Position(), 2);
    // A seek to a negative position answers -1 instead of raising.
    EXPECT_EQ(m.Seek(-1, soBeginning), -1);
    // An impossible size of 2^62 raises EOutOfMemory and keeps the size at 2.
    EXPECT_THROW(m.SetSize(std::int64_t(1) << 62), EOutOfMemory);
    EXPECT_EQ(m.Size(), 2);
}

TEST(MemoryStream, CopyFromAndStringStream) {
    TStringStream src("0123456789");
    TMemoryStream dst;
    src.SetPosition(3);
    // CopyFrom starts at the source's current position: 4 bytes from 3 give "3456".
    EXPECT_EQ(dst.CopyFrom(src, 4), 4);
    dst.SetPosition(0);
    char buf[5] = {};
    dst.ReadBuffer(buf, 4);
    EXPECT_STREQ(buf, "3456");
    TMemoryStream all;
    // All 10 bytes are copied although src sat at 7, so the whole-source copy starts from its
    // beginning.
    EXPECT_EQ(all.CopyFrom(src, 0), 10);  // 0: the whole source
    EXPECT_EQ(all.Size(), 10);
    src.SetPosition(8);
    // From position 8 only 2 bytes remain, so asking for 5 raises.
    EXPECT_THROW(all.CopyFrom(src, 5), EReadError);
}

TEST(FileStream, ModesAndErrors) {
    std::string dir = test_dir();
    std::string path = dir + "stream-test.bin";
    DeleteFile(path);
    try {
        TFileStream f(path, fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // rfind(..., 0) == 0 checks that the message begins with this text, and whatever follows
        // is not checked.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + path + "\"", 0), 0u) << e.Message();
    }
    {
        TFileStream f(path, fmCreate);
        f.WriteBuffer("abcdef", 6);
        EXPECT_EQ(f.Size(), 6);
    }
    {
        // The write at the end makes "abcdefg", and SetSize(3) then leaves "abc".
        TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
        f.Seek(0, soEnd);
        f.WriteBuffer("g", 1);
        f.SetPosition(2);
        char c;
        f.ReadBuffer(&c, 1);
        EXPECT_EQ(c, 'c');
        f.SetSize(3);
        EXPECT_EQ(f.Size(), 3);
    }
    {
        TFileStream f(path, fmOpenRead | fmShareDenyNone);
        char buf[4] = {};
        EXPECT_EQ(f.Read(buf, 4), 3);
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    {
        TFileStream f(path, fmOpenWrite);  // not truncated
        EXPECT_EQ(f.Size(), 3);
    }
    { TFileStream f(path, fmCreate); }  // truncates
    EXPECT_EQ(FileSizeOf(path), 0);
    // A temporary is constructed: a directory is refused by the read open, and a missing parent by
    // the create.
    EXPECT_THROW(TFileStream(dir, fmOpenRead), EFOpenError);          // a folder
    EXPECT_THROW(TFileStream(dir + "no/such/f", fmCreate), EFCreateError);
    // 64-bit positions: a sparse file past 4 GiB
    {
        TFileStream f(path, fmCreate);
        // 2^32 + 10 fits no 32-bit offset, and the seek and write make a sparse file, so no 4 GiB
        // is actually written.
        std::int64_t big = (std::int64_t(1) << 32) + 10;
        EXPECT_EQ(f.Seek(big, soBeginning), big);
        f.WriteBuffer("z", 1);
        EXPECT_EQ(f.Size(), big + 1);
    }
    DeleteFile(path);
}

// /dev/full opens for writing but each write fails with ENOSPC. The plain stream keeps the generic
// message, and LastError holds errno.
TEST(FileStream, FullDiskIsAWriteError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP();
    TFileStream f("/dev/full", fmOpenWrite);
    try {
        f.WriteBuffer("x", 1);
        ADD_FAILURE();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
    EXPECT_EQ(f.LastError(), ENOSPC);
}

// Parts are written in order, as one write on a descriptor; a write cut
// short (here at the process's file-size limit, which holds for root too)
// answers what was taken, and nothing after it is.
TEST(HandleStream, PartsAreWrittenInOrderAndAShortWriteStops) {
    const std::string path = test_dir() + "parts.bin";
    const std::string a = "head", b = "0123456789", c = "end";
    auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    // The empty span in the middle must be skipped without ending the write, so 4 + 0 + 10 + 3 =
    // 17.
    const std::span<const uint8_t> parts[] = {bytes(a), {}, bytes(b), bytes(c)};
    {
        TFileStream f(path, fmCreate);
        EXPECT_EQ(f.WriteParts(parts), 17);
        TMemoryStream m;
        EXPECT_EQ(m.WriteParts(parts), 17);
        EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), a + b + c);
    }
    EXPECT_EQ(core::detail::read_file(path), a + b + c);
    std::int64_t written = 0;
    int error = 0;
    {
        FileSizeLimit limit(10);
        TFileStream f(path, fmCreate);
        written = f.WriteParts(parts);
        error = f.LastError();
    }
    // Under a 10-byte limit the write stops after "head" and 6 bytes of b, answers 10, and leaves
    // c unwritten.
    EXPECT_EQ(written, 10);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(core::detail::read_file(path), "head012345");
    DeleteFile(path);
}

// A string stream saved and loaded back keeps all 7 bytes, and a missing directory raises
// EFCreateError.
TEST(MemoryStream, SaveToFileReplacesWhole) {
    std::string path = test_dir() + "mem-save.bin";
    TStringStream s("payload");
    s.SaveToFile(path);
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Size(), 7);
    EXPECT_THROW(s.SaveToFile(test_dir() + "no/such/dir/f"), EFCreateError);
    DeleteFile(path);
}

// A pipe has no size: a copy of "the whole source" and a load read it to
// its end, however much it holds.
TEST(HandleStream, UnsizedSourcesAreReadToTheirEnd) {
    // 200000 bytes is more than a Linux pipe buffers by default, so the writer blocks until the
    // reader drains it. The letters cycle through 23 values from 'a'.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 23);
    const std::string texts[] = {"", "abc", "one\r\ntwo\r\n", big};
    enum How { Copy, Load, Lines };
    for (How how : {Copy, Load, Lines}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::Message() << "how " << how << ", " << text.size() << " bytes");
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            // The writer runs on its own thread so a full pipe cannot deadlock the reader. Closing
            // the write end is what gives the reader end-of-file.
            std::thread writer([&] {
                for (std::size_t at = 0; at < text.size();) {
                    ssize_t n = ::write(fds[1], text.data() + at, std::min<std::size_t>(text.size() - at, 7000));
                    if (n <= 0) break;
                    at += std::size_t(n);
                }
                ::close(fds[1]);
            });
            THandleStream in(fds[0]);
            // A negative size marks a stream whose size is unknown.
            EXPECT_LT(in.Size(), 0);
            if (how == Lines) {
                TStringList lines;
                lines.LoadFromStream(in);
                TStringList expected;
                expected.SetText(text);
                // The expected list is built from the same text, so both sides split lines the
                // same way.
                EXPECT_EQ(lines.Text(), expected.Text());
            } else {
                TMemoryStream m;
                if (how == Copy) {
                    EXPECT_EQ(m.CopyFrom(in, 0), std::int64_t(text.size()));
                } else {
                    // "old" is written first to show that LoadFromStream replaces the contents
                    // instead of appending, and leaves the position at 0.
                    m.WriteBuffer("old", 3);
                    m.LoadFromStream(in);
                    EXPECT_EQ(m.Position(), 0);
                }
                EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), text);
            }
            // The writer is joined before the read end closes, so it never writes into a pipe with
            // no reader.
            writer.join();
            ::close(fds[0]);
        }
    }
}
