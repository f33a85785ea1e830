#include "report/pages/BRPageStream.h"

#include <algorithm>
#include <cerrno>

#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/Volumes.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
constexpr std::int64_t kCopyChunk = 10240;
}  // namespace

TBRStream::TBRStream(int32_t memoryLimit) : memory_(std::make_unique<TMemoryStream>()), limit_(memoryLimit) {}

namespace {

// A stored page stream is a regular file: a FIFO or a device is refused at
// once (opened without waiting, looked at), never waited on for a writer.
std::unique_ptr<TFileStream> open_stored_stream(const std::string& fileName) {
    int error = 0;
    if (auto file = TFileStream::TryOpen(fileName, fmOpenRead | fmShareDenyNone, &error, true)) return file;
    if (error == EINVAL) throw EFOpenError(Format("Cannot open file \"%s\". %s", {fileName, "not a regular file"}));
    // Any other failure is said as every open says it.
    return std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
}

}  // namespace

TBRStream::TBRStream(const std::string& fileName) : opened_(fileName), file_(open_stored_stream(fileName)) {}

TBRStream::~TBRStream() {
    Guard lock(mutex_);
    memory_.reset();
    file_.reset();
    if (beside_) beside_.reset();  // its file, unless taken, goes with it
    else if (!spill_.empty()) os::remove_file(spill_);
}

std::int64_t TBRStream::Read(void* buffer, std::int64_t count) {
    Guard lock(mutex_);
    if (memory_) return memory_->Read(buffer, count);
    const std::int64_t got = file_->Read(buffer, count);
    if (file_pos_ >= 0) file_pos_ += got;
    return got;
}

std::int64_t TBRStream::Write(const void* buffer, std::int64_t count) {
    Guard lock(mutex_);
    if (taken_) return 0;  // the file is another's now
    if (!memory_) {
        const std::int64_t written = file_->Write(buffer, count);
        file_written(written);
        return written;
    }
    std::int64_t written = memory_->Write(buffer, count);
    if (memory_->Size() > limit_) spill();
    return written;
}

std::int64_t TBRStream::WriteParts(std::span<const std::span<const std::uint8_t>> parts) {
    Guard lock(mutex_);
    if (taken_) return 0;
    if (memory_) return TStream::WriteParts(parts);
    const std::int64_t written = file_->WriteParts(parts);
    file_written(written);
    return written;
}

void TBRStream::file_written(std::int64_t n) {
    if (file_pos_ >= 0) {
        file_pos_ += n;
        if (file_size_ >= 0) file_size_ = std::max(file_size_, file_pos_);
    }
    // A spill file that is to become its target goes to the disk as it
    // grows, so that committing it waits for little.
    if (beside_) beside_->wrote_in_place(n);
    // A page stream in a file leaves the last of its disk free.
    reserve_.wrote(file_->Handle(), n);
}

void TBRStream::SpillBeside(const std::string& target) {
    Guard lock(mutex_);
    if (target.empty()) return;
    // A device or FIFO is written as it is: nothing can become it.
    if (const auto st = os::file_status(target); st && !st->is_regular()) return;
    beside_target_ = target;
}

bool TBRStream::TakeSpillFile(const std::string& target) {
    Guard lock(mutex_);
    if (memory_ || !beside_ || target != beside_target_) return false;
    // The file is the target's now: the stream no longer removes it, and
    // reads on from it (its handle follows the file through the rename).
    // When the commit fails, the target is left as it was and the file
    // removed, but the stream still reads its pages through its handle.
    std::unique_ptr<os::ReplacingFile> out = std::move(beside_);
    spill_.clear();
    taken_ = true;
    out->commit();
    opened_ = target;
    return true;
}

void TBRStream::spill() {
    // Beside the target when it takes one: the new contents of the target,
    // written in place through its replacing writer. Else, or when no file
    // can be made there, a temporary file.
    std::unique_ptr<os::ReplacingFile> beside;
    std::string path;
    if (!beside_target_.empty()) {
        try {
            beside = std::make_unique<os::ReplacingFile>(beside_target_);
            if (beside->direct()) beside.reset();
        } catch (const Exception&) {
            beside.reset();
        }
        if (!beside) beside_target_.clear();
    }
    if (beside) {
        path = beside->work_path();
    } else {
        try {
            path = os::create_temp_file("BRP");
        } catch (const Exception& e) {
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {os::temp_dir() + "BRP", std::string(e.what())}));
        }
        spill_cleanup_.assign(path);
    }
    try {
        auto file = std::make_unique<TFileStream>(path, fmOpenReadWrite);
        core::write_all(*file, memory_->Memory(), memory_->Size());
        file->SetPosition(memory_->Position());
        file_ = std::move(file);
        file_pos_ = memory_->Position();
        file_size_ = memory_->Size();
    } catch (...) {
        if (!beside) {
            os::remove_file(path);
            spill_cleanup_.reset();
        }
        throw;  // `beside`, dropped, removes its file
    }
    spill_ = path;
    beside_ = std::move(beside);
    memory_.reset();
}

std::int64_t TBRStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    Guard lock(mutex_);
    if (memory_) return memory_->Seek(offset, origin);
    // A seek that leaves the file where it is asks the system nothing.
    if (file_pos_ >= 0) {
        const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? file_pos_ : file_size_;
        if (base >= 0 && base + offset == file_pos_) return file_pos_;
    }
    const std::int64_t at = file_->Seek(offset, origin);
    file_pos_ = at;
    if (at < 0) file_size_ = -1;
    return at;
}

std::int64_t TBRStream::Size() {
    Guard lock(mutex_);
    if (memory_) return memory_->Size();
    if (file_size_ < 0 || file_pos_ < 0) {
        // The size is kept only with the position: a write moves both.
        file_pos_ = file_->Seek(0, soCurrent);
        file_size_ = file_->Seek(0, soEnd);
        if (file_->Seek(file_pos_, soBeginning) != file_pos_ || file_pos_ < 0) {
            const std::int64_t size = file_size_;
            file_pos_ = file_size_ = -1;
            return size;
        }
    }
    return file_size_;
}

void TBRStream::SetSize(std::int64_t size) {
    Guard lock(mutex_);
    if (taken_) throw EWriteError("Stream write error");
    if (memory_) {
        memory_->SetSize(size);
        return;
    }
    file_pos_ = file_size_ = -1;  // asked afresh
    file_->SetSize(size);
}

void TBRStream::CopyToFile(os::ReplacingFile& target) {
    Guard lock(mutex_);
    if (file_) {
        const std::int64_t size = file_->Size();
        if (target.append_file(file_->Handle(), size)) {
            SetPosition(size);
            return;
        }
    }
    CopyToStream(target.stream());
}

void TBRStream::CopyToStream(TStream& target) {
    Guard lock(mutex_);
    SetPosition(0);
    std::vector<uint8_t> chunk(kCopyChunk);
    for (;;) {
        std::int64_t got = Read(chunk.data(), kCopyChunk);
        core::write_all(target, chunk.data(), got);
        if (got <= 0) break;
    }
}
