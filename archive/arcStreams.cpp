/*
 * Builds the archive writer's stream layers, each a TStream32 over a base stream that it passes
 * data to. TStream32 holds the chunked copy loop, the cancel flag and the progress handler that
 * every layer reuses. TWriteBehindLayer keeps one run of written bytes in memory until a read, a
 * jump away from the run or its size limit sends it to the file. The CRC, cipher and deflate
 * layers are stacked by DeflateStream and TStoreStream over the destination. TSourceSnapshot finds
 * a source that changed while it was read, and TSpanLayer splits writes across disks.
 */
#include "archive/arcStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "archive/arcCrc.h"
#include "platform/os/Files.h"

namespace archive {

namespace {

// CopyFrom and TCalcStreamCRC copy in kCopyChunk pieces, TStoreStream in kStoreChunk pieces;
// kOutBuffer is the deflate output buffer.
constexpr int64_t kCopyChunk = 61440;
constexpr int64_t kStoreChunk = 102400;
constexpr std::size_t kOutBuffer = 65536;

}  // namespace

// ---- TStream32 ------------------------------------------------------------

void TStream32::DoStreamProgress(TStream32& Sender) {
    if (Sender.ProgressHandler) Sender.ProgressHandler(Sender);
}

// A Count of 0 means the whole source: it is rewound and its Size is taken. The return is the
// count set out to be copied.
int64_t TStream32::CopyLoop(TStream& Source, uint8_t* Cancel, int64_t Count, int64_t Chunk) {
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    const int64_t asked = Count;
    uint8_t local = 0;
    uint8_t* flag = Cancel ? Cancel : &local;
    // The buffer is never larger than the copy or Chunk, and at least 1 byte. With Chunk 61440 and
    // Count 200000 the loop moves 61440 three times, then 15680.
    const int64_t chunk = std::min<int64_t>(std::max<int64_t>(Count, 1), Chunk);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(chunk));
    // The cancel flag is checked before each chunk; without a caller's flag a local zero keeps the
    // loop going to the end.
    while (Count > 0 && *flag == 0) {
        const int64_t n = std::min(chunk, Count);
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        Count -= n;
    }
    return asked;
}

int64_t TStream32::CopyInChunks(TStream32& Source, uint8_t* Cancel, int64_t Count, TStreamProgress Progress,
                                int64_t Chunk) {
    // The handler and flag are kept on this stream before copying, so layers that report through
    // it see them during the loop.
    ProgressHandler = std::move(Progress);
    CancelFlag = Cancel;
    return CopyLoop(Source, Cancel, Count, Chunk);
}

int64_t TStream32::CopyFrom(TStream32& Source, uint8_t* Cancel, int64_t Count, TStreamProgress Progress) {
    return CopyInChunks(Source, Cancel, Count, std::move(Progress), kCopyChunk);
}

// Subtracts the count given by the caller (in TTempArchive::Read the count asked, not the bytes
// returned) and reports progress once.
void TStream32::CountRead(int64_t Count, double* BytesLeft) {
    if (BytesLeft) *BytesLeft -= static_cast<double>(Count);
    DoStreamProgress(*this);
}

// ---- THandleStream32 / TFileStream32 / TMemoryStream32 ---------------------

// ---- TWriteBehindLayer ------------------------------------------------------

TWriteBehindLayer::TWriteBehindLayer(std::unique_ptr<TStream> File) : TStream32(std::move(File)) {
    // A base with no known position starts at 0. The file and logical sizes both start at the
    // base's size, and the base is seeked so base_pos_ matches it.
    base_pos_ = pos_ = std::max<int64_t>(Base().Seek(0, soCurrent), 0);
    file_size_ = size_ = std::max<int64_t>(Base().Size(), 0);
    Base().Seek(pos_, soBeginning);
}

// base_pos_ of -1 means unknown, so the next placement always seeks; a seek that lands elsewhere
// raises a write error.
void TWriteBehindLayer::PlaceBase(int64_t Position) {
    if (base_pos_ == Position) return;
    base_pos_ = Base().Seek(Position, soBeginning);
    if (base_pos_ != Position) {
        base_pos_ = -1;
        core::raise_write_error(Base());
    }
}

// The run is dropped before the result is checked, so a failed write is not tried again. For
// example, a run of 50 bytes at 100 over a 120-byte file sets file_size_ to 150.
void TWriteBehindLayer::Flush() {
    if (held_.empty()) return;
    const int64_t count = static_cast<int64_t>(held_.size());
    PlaceBase(held_at_);
    const int64_t n = Base().Write(held_.data(), count);
    held_.clear();
    base_pos_ = n >= 0 ? held_at_ + n : -1;
    if (n > 0) file_size_ = std::max(file_size_, held_at_ + n);
    if (n != count) core::raise_write_error(Base());
}

// Bytes reach the base only through Flush.
int64_t TWriteBehindLayer::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    // Held bytes stay one run: a write that does not touch or continue it
    // sends the run out first.
    if (!held_.empty() && (pos_ < held_at_ || pos_ > held_at_ + static_cast<int64_t>(held_.size()))) Flush();
    // For example, with 50 bytes held at 100, a write at 150 extends the run; 40 bytes at 120
    // overwrite 120..149 and extend it to 160; a write at 200 flushes first and starts a new run
    // at 200.
    if (held_.empty()) held_at_ = pos_;
    const std::size_t at = static_cast<std::size_t>(pos_ - held_at_);
    const auto* p = static_cast<const uint8_t*>(Buffer);
    const std::size_t n = static_cast<std::size_t>(Count);
    if (at + n > held_.size()) held_.resize(at + n);
    std::copy(p, p + n, held_.begin() + static_cast<std::ptrdiff_t>(at));
    pos_ += Count;
    size_ = std::max(size_, pos_);
    // Once the run reaches kHold bytes it is sent out, which bounds the memory held.
    if (held_.size() >= kHold) Flush();
    return Count;
}

// Held bytes go out first, so a read sees every earlier write.
int64_t TWriteBehindLayer::Read(void* Buffer, int64_t Count) {
    Flush();
    PlaceBase(pos_);
    const int64_t n = Base().Read(Buffer, Count);
    if (n > 0) pos_ += n;
    base_pos_ = n >= 0 ? pos_ : -1;
    return n;
}

// Moves only the logical position; the base is placed when bytes are actually read or flushed. The
// end is size_, which counts held bytes beyond the file. A target below 0 returns -1 and keeps the
// position.
int64_t TWriteBehindLayer::Seek(int64_t Offset, TSeekOrigin Origin) {
    const int64_t from = Origin == soBeginning ? 0 : Origin == soCurrent ? pos_ : size_;
    const int64_t to = from + Offset;
    if (to < 0) return -1;
    pos_ = to;
    return pos_;
}

// For example, with file_size_ 100 and 50 bytes held at 100, SetSize(120) cuts the run to 20 bytes
// and leaves the base alone. Any other size flushes the run and sizes the base itself.
void TWriteBehindLayer::SetSize(int64_t Size) {
    if (Size < 0) throw EStreamError("Stream size cannot be changed");
    // Cut inside the held run, with nothing of the file itself beyond: the
    // held bytes are cut.
    if (!held_.empty() && Size >= held_at_ && Size < held_at_ + static_cast<int64_t>(held_.size()) &&
        file_size_ <= Size) {
        held_.resize(static_cast<std::size_t>(Size - held_at_));
    } else {
        Flush();
        Base().SetSize(Size);
        base_pos_ = -1;
        file_size_ = Size;
    }
    size_ = Size;
    // The position is pulled back to the new end when it lay beyond it.
    if (pos_ > Size) pos_ = Size;
}

// ---- THandleStream32 / TFileStream32 / TMemoryStream32 ---------------------

THandleStream32::THandleStream32(int Handle) : THandleStream32(std::make_unique<THandleStream>(Handle)) {}

// The base starts empty and SetFile installs it.
THandleStream32::THandleStream32(std::unique_ptr<THandleStream> File, bool HoldWrites) : TStream32(nullptr) {
    SetFile(std::move(File), HoldWrites);
}

// A null file becomes a handle stream on -1, with holding off. file_ keeps the handle stream so
// Flush reaches it under a write-behind layer.
void THandleStream32::SetFile(std::unique_ptr<THandleStream> File, bool HoldWrites) {
    if (!File) {
        File = std::make_unique<THandleStream>(-1);
        HoldWrites = false;
    }
    file_ = File.get();
    behind_ = nullptr;
    if (!HoldWrites) {
        ResetBase(std::move(File));
        return;
    }
    auto behind = std::make_unique<TWriteBehindLayer>(std::move(File));
    behind_ = behind.get();
    ResetBase(std::move(behind));
}

// No handle gives 0, and so does a negative size. With held writes the file's status would miss
// the held bytes, so the size is asked through the layer.
int64_t THandleStream32::Size() {
    if (Handle() < 0) return 0;
    // A regular file's size is its status's (one call, not three seeks);
    // one that holds its writes knows its own.
    if (!behind_)
        if (const auto st = os::handle_status(Handle()); st && st->is_regular()) return st->size;
    const int64_t size = TStream32::Size();
    return size < 0 ? 0 : size;
}

// Held bytes go out before the file itself is flushed.
bool THandleStream32::Flush() {
    if (Handle() < 0) return false;
    FlushWrites();
    return file_->Flush();
}

void THandleStream32::FlushWrites() {
    if (behind_) behind_->Flush();
}

// An empty name opens nothing (handle -1). fmCreate is passed as creation; otherwise the low two
// bits are passed, with 3 sent as 2.
TFileStream32::TFileStream32(const std::string& FileName, uint16_t Mode, bool HoldWrites)
    : THandleStream32(FileName.empty() ? nullptr
                                       : TFileStream::TryOpen(FileName, Mode == fmCreate ? ::fmCreate
                                                                         : (Mode & 3) == 3 ? 2u
                                                                                           : Mode & 3u,
                                                              nullptr, true),
                      HoldWrites),
      name_(FileName) {}

// memory_ keeps a typed pointer to the memory stream that the base owns.
TMemoryStream32::TMemoryStream32() : TStream32(nullptr) {
    auto memory = std::make_unique<TMemoryStream>();
    memory_ = memory.get();
    ResetBase(std::move(memory));
}

// ---- deflate --------------------------------------------------------------

int DeflateLevel(TDeflateType Type) {
    // dtDeflateS gives level 0, dtDeflateF 1, dtDeflateX 9; any other type takes zlib's default
    // level.
    switch (Type) {
        case dtDeflateS: return 0;
        case dtDeflateF: return 1;
        case dtDeflateX: return 9;
        default: return Z_DEFAULT_COMPRESSION;
    }
}

// ---- TCrcLayer ------------------------------------------------------------

TCrcLayer::TCrcLayer(TStream& Base, int CrcKind, uint32_t Start) : TStream32(Base), kind_(CrcKind), crc_(Start) {}

// With no base the layer only computes the CRC of what is written to it.
TCrcLayer::TCrcLayer(int CrcKind, uint32_t Start) : kind_(CrcKind), crc_(Start) {}

// Kind 16 selects CRC-16; every other kind CRC-32.
void TCrcLayer::Update(const void* Buffer, int64_t Count) {
    if (kind_ == 16)
        Crc16Update(Buffer, static_cast<std::size_t>(Count), crc_);
    else
        Crc32Update(Buffer, static_cast<std::size_t>(Count), crc_);
}

// Only the bytes actually read enter the CRC; with no base the read returns -1.
int64_t TCrcLayer::Read(void* Buffer, int64_t Count) {
    if (!HasBase()) return -1;
    const int64_t n = Base().Read(Buffer, Count);
    if (n > 0) Update(Buffer, n);
    return n;
}

// The CRC is updated even with no base; otherwise every byte must reach the base.
int64_t TCrcLayer::Write(const void* Buffer, int64_t Count) {
    Update(Buffer, Count);
    if (HasBase()) core::write_all(Base(), Buffer, Count);
    return Count;
}

// ---- TCipherLayer ---------------------------------------------------------

int64_t TCipherLayer::Write(const void* Buffer, int64_t Count) {
    // Encrypts a copy, so the caller's buffer stays plain.
    const auto* p = static_cast<const uint8_t*>(Buffer);
    buffer_.assign(p, p + Count);
    cipher_.Encrypt(buffer_.data(), buffer_.size());
    core::write_all(Base(), buffer_.data(), Count);
    return Count;
}

// ---- TDeflateLayer --------------------------------------------------------

TDeflateLayer::TDeflateLayer(TStream& Base, TDeflateType Level, int WindowBits, const TStreamContext& Context)
    : TStream32(Base), context_(Context), buffer_(new Bytef[kOutBuffer]) {
    // saved_ is where this layer's output continues; Reposition returns the base there before each
    // write, even when other code moved it meanwhile.
    saved_ = Base.Position();
    std::memset(&z_, 0, sizeof z_);
    const int rc = ::deflateInit2(&z_, DeflateLevel(Level), Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EStreamError("Deflate initialisation failed");
    ready_ = true;
    z_.next_out = buffer_.get();
    z_.avail_out = kOutBuffer;
}

TDeflateLayer::~TDeflateLayer() {
    if (ready_) ::deflateEnd(&z_);
}

// Only a position query is answered, with the count of input bytes taken so far; any other seek
// returns -1.
int64_t TDeflateLayer::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (Offset == 0 && Origin == soFromCurrent) return static_cast<int64_t>(z_.total_in);
    return -1;
}

int64_t TDeflateLayer::Write(const void* Buffer, int64_t Count) {
    Reposition();
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(Buffer));
    z_.avail_in = static_cast<uInt>(Count);
    while (z_.avail_in > 0) {
        if (Cancelled()) break;
        // BytesLeft drops by the input offered and regains what deflate left unused. For 1000
        // bytes of which 600 are consumed: -1000 + 400 = -600.
        if (context_.BytesLeft) *context_.BytesLeft -= z_.avail_in;
        const int rc = ::deflate(&z_, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw EStreamError("Deflate error");
        if (Cancelled()) break;
        if (context_.BytesLeft) *context_.BytesLeft += z_.avail_in;
        // Output goes to the base only when the buffer is full; Finish writes the rest.
        if (z_.avail_out == 0) FlushBuffer(kOutBuffer);
        DoStreamProgress(*report_to_);
    }
    z_.next_in = nullptr;
    z_.avail_in = 0;
    return Count;
}

void TDeflateLayer::Finish() {
    Reposition();
    z_.next_in = nullptr;
    z_.avail_in = 0;
    // Each round that has not ended the stream must have filled the buffer, which is written
    // before the next round.
    for (;;) {
        const int rc = ::deflate(&z_, Z_FINISH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw EStreamError("Deflate error");
        if (z_.avail_out != 0) throw EStreamError("Deflate error");
        FlushBuffer(kOutBuffer);
    }
    if (z_.avail_out < kOutBuffer) FlushBuffer(kOutBuffer - z_.avail_out);
}

void TDeflateLayer::Reposition() {
    if (Base().Position() != saved_) Base().SetPosition(saved_);
}

// Resets the buffer and records the base position after the written bytes as the place to
// continue.
void TDeflateLayer::FlushBuffer(std::size_t n) {
    core::write_all(Base(), buffer_.get(), static_cast<int64_t>(n));
    z_.next_out = buffer_.get();
    z_.avail_out = kOutBuffer;
    saved_ = Base().Position();
}

bool DeflateStream(TStream32& Source, TStream32& Dest, const TStreamContext& Context, uint32_t& Crc,
                   TDeflateType Level, TStreamProgress Progress, int WindowBits) {
    // Dest <- [cipher] <- deflate <- [CRC]: the CRC is of the plain input and,
    // with encryption, was computed beforehand.
    std::unique_ptr<TCipherLayer> cipher;
    // With encryption, deflate writes into a cipher layer on Dest; without a cipher, straight into
    // Dest.
    if (Context.Encrypt && Context.Cipher) cipher = std::make_unique<TCipherLayer>(Dest, *Context.Cipher);
    TDeflateLayer deflate(cipher ? static_cast<TStream&>(*cipher) : Dest, Level, WindowBits, Context);
    std::unique_ptr<TCrcLayer> crc;
    if (!Context.Encrypt) crc = std::make_unique<TCrcLayer>(deflate, 32, Context.CRC);
    TStream32& top = crc ? static_cast<TStream32&>(*crc) : deflate;
    // Deflate's progress goes to the top layer, whose handler CopyFrom sets.
    deflate.ReportTo(top);
    top.CopyFrom(Source, Context.CancelFlag, 0, std::move(Progress));
    const uint32_t running = crc ? crc->CRC() : Context.CRC;
    // With encryption Crc is left as the caller set it; otherwise the finished CRC-32 is the
    // running value inverted.
    if (!Context.Encrypt) Crc = running ^ 0xFFFFFFFFu;
    if (Source.GetSize() == 0 && running == 0xFFFFFFFFu && !Context.Encrypt) Crc = 0;
    // The result is taken before Finish, which still closes the deflate stream after a cancel;
    // false means cancelled.
    const bool ok = !(Context.CancelFlag && *Context.CancelFlag);
    deflate.Finish();
    return ok;
}

// ---- TStoreStream ---------------------------------------------------------

TStoreStream::TStoreStream(TStream32& Dest, int CrcKind, const TStreamContext& Context, uint8_t* Cancel,
                           TStreamProgress Progress)
    : TStream32(nullptr), dest_(Dest), context_(Context), progress_(std::move(Progress)) {
    // An encrypted store with no cipher passes bytes through plainly. Without encryption a CRC
    // layer is used: CRC-16 starts at 0, CRC-32 at all ones.
    if (context_.Encrypt && context_.Cipher) {
        ResetBase(std::make_unique<TCipherLayer>(Dest, *context_.Cipher));
    } else if (context_.Encrypt) {
        ResetBase(std::make_unique<TStreamLayer>(Dest));
    } else {
        auto crc = std::make_unique<TCrcLayer>(Dest, CrcKind, CrcKind == 16 ? 0u : 0xFFFFFFFFu);
        crc_ = crc.get();
        ResetBase(std::move(crc));
    }
    CancelFlag = Cancel;
}

// Each chunk lowers BytesLeft and reports progress through the source, whose handler CopyFrom set.
int64_t TStoreStream::Write(const void* Buffer, int64_t Count) {
    core::write_all(Base(), Buffer, Count);
    if (context_.BytesLeft) *context_.BytesLeft -= static_cast<double>(Count);
    if (source_) DoStreamProgress(*source_);
    return Count;
}

int64_t TStoreStream::CopyFrom(TStream32& Source, uint8_t* Cancel, int64_t Count, TStreamProgress Progress) {
    CancelFlag = Cancel;
    Source.ProgressHandler = std::move(Progress);
    source_ = &Source;
    return CopyLoop(Source, Cancel, Count, kStoreChunk);
}

// The result is how far Dest's position moved. For example, 1000 before and 1500 after give 500;
// an unknown position gives 0.
int64_t TStoreStream::CopyFromSource(TStream32& Source) {
    const int64_t before = dest_.GetPosition();
    CopyFrom(Source, CancelFlag, 0, progress_);
    const int64_t after = dest_.GetPosition();
    return after >= 0 && before >= 0 ? after - before : 0;
}

// ---- TCalcStreamCRC -------------------------------------------------------

TCalcStreamCRC::TCalcStreamCRC(TStream32& Source, int64_t Count, int CrcKind, const TStreamContext& Context,
                               uint8_t* Cancel, TStreamProgress Progress)
    : TCrcLayer(CrcKind, CrcKind == 16 ? 0u : 0xFFFFFFFFu), source_(Source), bytes_left_(Context.BytesLeft) {
    // The whole CRC is computed here, in the constructor; with a Count of 0 the source is rewound
    // and read to its end.
    Source.ProgressHandler = std::move(Progress);
    CopyLoop(Source, Cancel, Count, kCopyChunk);
}

int64_t TCalcStreamCRC::Write(const void* Buffer, int64_t Count) {
    Update(Buffer, Count);
    // BytesLeft is lowered only when the source has a progress handler.
    if (source_.ProgressHandler) {
        if (bytes_left_) *bytes_left_ -= static_cast<double>(Count);
        DoStreamProgress(source_);
    }
    return Count;
}

// ---- TSourceSnapshot -----------------------------------------------------

TSourceSnapshot::TSourceSnapshot(TStream32& File, int64_t Length)
    : TCrcLayer(File, 32, 0xFFFFFFFFu), file_(File), length_(Length) {}

// pos_ caches the position, so position queries skip the base; -1 marks it unknown.
int64_t TSourceSnapshot::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (Origin == soCurrent && Offset == 0 && pos_ >= 0) return pos_;
    pos_ = TCrcLayer::Seek(Offset, Origin);
    return pos_;
}

int64_t TSourceSnapshot::Read(void* Buffer, int64_t Count) {
    const int64_t at = Position();
    if (at < 0) return -1;
    // Reads stop at Length. At 900 of 1000, a request for 200 gives 100; at the end it gives 0.
    Count = std::min(Count, std::max<int64_t>(length_ - at, 0));
    if (Count <= 0) return 0;
    // errno is cleared, so a short read that sets it is recorded as an error and any other as
    // shrinking.
    errno = 0;
    const int64_t n = TCrcLayer::Read(Buffer, Count);
    pos_ = n >= 0 ? at + n : -1;
    if (n < Count) {
        if (errno != 0) error_ = errno;
        else shrank_ = true;
    }
    return n;
}

// An error comes first, then size changes; "" means the source read as it was.
std::string TSourceSnapshot::Change() {
    if (error_ != 0) return std::strerror(error_);
    const int64_t now = file_.GetSize();
    if (shrank_ || now < length_) return "it shrank while it was read";
    if (now > length_) return "it grew while it was read";
    return {};
}

// ---- TSpanLayer ----------------------------------------------------------

void TSpanLayer::StartDisk(std::unique_ptr<TStream> Disk) {
    // disk_pos_ restarts at 0 for the new disk; room_ is left as it is.
    ResetBase(std::move(Disk));
    disk_pos_ = 0;
}

// Asks for new disks until room_ covers Needed; false when there is no callback or it declines.
bool TSpanLayer::EnsureRoom(int64_t Needed) {
    while (room_ < Needed)
        if (!next_disk_ || !next_disk_(*this)) return false;
    return true;
}

// For example, with 300 bytes of room, a 1000-byte write puts 300 on this disk and the rest on the
// next. The return falls short of Count when no further disk is given.
int64_t TSpanLayer::Write(const void* Buffer, int64_t Count) {
    const auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        if (!EnsureRoom(1)) break;
        const int64_t n = std::min(Count - done, room_);
        WriteOnThisDisk(p + done, n);
        done += n;
    }
    return done;
}

void TSpanLayer::WriteOnThisDisk(const void* Buffer, int64_t Count) {
    if (Count <= 0) return;
    // A short write is completed with write_all, and room_ drops by the whole count.
    const int64_t put = std::max<int64_t>(Base().Write(Buffer, Count), 0);
    disk_pos_ += put;
    if (put != Count) core::write_all(Base(), static_cast<const uint8_t*>(Buffer) + put, Count - put);
    disk_pos_ += Count - put;
    room_ -= Count;
}

bool TSpanLayer::TryWriteOnThisDisk(const void* Buffer, int64_t Count) {
    // A short write returns false, leaving disk_pos_ and room_ unchanged.
    if (Base().Write(Buffer, Count) != Count) return false;
    disk_pos_ += Count;
    room_ -= Count;
    return true;
}

}  // namespace archive
