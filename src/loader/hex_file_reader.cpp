// Reading a HEX file through a buffer.
#include "loader/hex_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvek {

namespace {

// Large enough that a 12 MB file costs a few hundred reads, small enough to stay in cache.
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

THexFileReader::~THexFileReader() { Close(); }

bool THexFileReader::Open(const std::string& path) {
  // Closing first drops every counter and the decoder state of a previous file.
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // fstat turns away anything that is not a regular file, such as a directory that open() accepted
  // read-only.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The size is fixed at opening; Progress divides by it.
  size_ = static_cast<uint64_t>(info.st_size);
  buffer_.resize(kBufferBytes);
  return true;
}

void THexFileReader::OpenBytes(std::string bytes) {
  Close();
  // The whole input becomes one filled buffer. fd_ stays -1, so Fill returns false once it is used
  // up, and the end of the bytes is the end of the file.
  buffer_.assign(bytes.begin(), bytes.end());
  filled_ = buffer_.size();
  size_ = filled_;
  memory_ = true;
}

void THexFileReader::Close() {
  // Every counter and the decoder are reset, so a reopened reader starts like a new one; the
  // buffer itself is kept.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = false;
  position_ = filled_ = 0;
  consumed_ = size_ = 0;
  extended_ = address_ = records_ = 0;
  ended_ = false;
  fault_ = THexFault::None;
  decoder_.Reset();
}

bool THexFileReader::Fill() {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      position_ = 0;
      filled_ = static_cast<size_t>(got);
      return true;
    }
    // A read interrupted by a signal is retried rather than taken as the end of the file.
    if (got < 0 && errno == EINTR) continue;
    return false;  // the end, or a read error: either way the records stop here
  }
}

THexFileReader::TResult THexFileReader::Error(THexFault fault) {
  fault_ = fault;
  // ended_ is set so that every later Next returns hfError again.
  ended_ = true;
  return hfError;
}

int THexFileReader::Progress() const {
  if (size_ == 0) return 0;
  // For example, 3000 bytes consumed of 12000 gives 25. The clamp covers a file that has grown
  // since it was opened.
  const uint64_t percent = consumed_ * 100 / size_;
  return static_cast<int>(percent > 100 ? 100 : percent);
}

THexFileReader::TResult THexFileReader::Next() {
  if (ended_) return fault_ == THexFault::None ? hfEnd : hfError;
  for (;;) {
    if (position_ == filled_ && !Fill()) {
      // At the end of the input, a record cut off in the middle is reported as that record's
      // fault; otherwise the file lacked its end record.
      if (decoder_.Finish() == THexRecordDecoder::hrError) return Error(decoder_.Fault());
      return Error(THexFault::NoEndRecord);
    }
    const uint8_t byte = buffer_[position_++];
    ++consumed_;
    const THexRecordDecoder::TResult result = decoder_.Feed(byte);
    if (result == THexRecordDecoder::hrMore) continue;
    if (result == THexRecordDecoder::hrError) return Error(decoder_.Fault());
    ++records_;
    const THexRecord& record = decoder_.Record();
    switch (record.Type) {
      case 0x00:
        // Empty data records are skipped but still counted in records_.
        if (record.Length == 0) continue;
        // For example, with extended_ 0x00010000 and a record address of 0x2000, the address is
        // 0x00012000.
        address_ = extended_ + record.Address;
        return hfData;
      case 0x01:
        ended_ = true;
        // The end record's line end is part of it, so that a whole file reads as 100 per cent.
        if ((position_ < filled_ || Fill()) && buffer_[position_] == '\n') {
          ++position_;
          ++consumed_;
        }
        return hfEnd;
      case 0x04:
        if (record.Length != 2) return Error(THexFault::BadExtendedAddress);
        // For example, data bytes 0x12 0x34 give 0x12340000.
        extended_ = (uint32_t{record.Data[0]} << 8 | record.Data[1]) << 16;
        continue;
      default: return Error(THexFault::UnknownType);
    }
  }
}

}  // namespace tolvek
