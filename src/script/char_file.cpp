// The file character stream.
#include "script/char_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Write flushes the buffer as soon as it holds at least this many bytes, so one run of writes
// costs about one pwrite per 64 KiB.
constexpr size_t kWriteBufferSize = 64 * 1024;

// Writes all of `data` at `offset` with pwrite, so the descriptor's own file offset is never used
// or moved. A call cut short by a signal is retried, a partial write goes on from where it
// stopped, and an error or a zero-byte write answers false. For example, 100 bytes whose first
// pwrite takes 60 leave 40 bytes to write at offset + 60.
bool WriteAll(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// A single pread at `offset`, retried only on EINTR; answers the byte count, 0 at end of file, or
// -1 on any other error.
ssize_t ReadSome(int fd, char* data, size_t size, int64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, data, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

TSLCharFile::TSLCharFile(std::string fileName) : fileName_(std::move(fileName)) {}

TSLCharFile::~TSLCharFile() { Discard(); }

void TSLCharFile::SetFileName(std::string fileName) {
  Discard();
  fileName_ = std::move(fileName);
}

// Kind 1 answers the name after the last "/" or "\", kind 2 the directory with its trailing
// separator, kind 3 the extension with its dot, and any other kind the whole name. For "dir/a.b/c"
// with kind 3, the dot at 5 lies before nameStart 8, so the answer is empty rather than ".b/c".
std::string TSLCharFile::GetFileNamePart(int kind) const {
  const size_t slash = fileName_.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  switch (kind) {
    case 1:
      return fileName_.substr(nameStart);
    case 2:
      return fileName_.substr(0, nameStart);
    case 3: {
      const size_t dot = fileName_.rfind('.');
      return dot == std::string::npos || dot < nameStart ? std::string() : fileName_.substr(dot);
    }
    default:
      return fileName_;
  }
}

void TSLCharFile::RequireOpen() const {
  if (fd_ < 0) throw EError("File not opened");
}

// Resets every field to the closed state without writing buffered bytes. eof_ is left true so a
// closed file reads as ended. The temporary file and writeFailed_ are left for Discard.
void TSLCharFile::CloseHandle() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  readFill_ = readIndex_ = 0;
  writeBuffer_.clear();
  position_ = size_ = 0;
  eof_ = true;
}

// Drops the handle and unwritten bytes and deletes the temporary file of an unfinished Rewrite, so
// the target keeps its old contents.
void TSLCharFile::Discard() noexcept {
  CloseHandle();
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
  writeFailed_ = false;
}

// An empty name leaves fd_ at -1 and gives the same error as a failed open.
void TSLCharFile::Open(int32_t mode) {
  Discard();
  const int flags = mode == smWrite ? O_WRONLY : mode == smReadWrite ? O_RDWR : O_RDONLY;
  if (!fileName_.empty()) fd_ = ::open(fileName_.c_str(), flags | O_CLOEXEC);
  struct stat info {};
  // A descriptor that is not a regular file (a directory or a device) is closed again, so Open
  // refuses it.
  if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) CloseHandle();
  if (fd_ < 0)
    throw EError(StrFormat("%s error: File '%s' couldn't be opened", ClassName(), fileName_));
  mode_ = mode;
  size_ = info.st_size;
  position_ = 0;
  UpdateEof();
}

// The temporary file for "dir/data.txt" is "dir/.data.txt.XXXXXX". mkstemp replaces the X's,
// creates the file exclusively and opens it. Size and position start at 0 whatever the old file
// held.
void TSLCharFile::Rewrite() {
  Discard();
  // The new contents are written beside the file and renamed over it on Close.
  const std::filesystem::path target(fileName_);
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (target.parent_path() / hidden).string();
  if (!fileName_.empty()) fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) throw EError("File couldn't be created");
  tempName_ = pattern;
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // The replacement keeps the old file's permissions, or gets the usual ones for a new file.
  struct stat info {};
  if (::stat(fileName_.c_str(), &info) == 0) {
    ::fchmod(fd_, info.st_mode & 07777);
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. A new file
    // gets 0666 less the mask, for example 0644 with mask 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  mode_ = smWrite;
  position_ = size_ = 0;
  UpdateEof();
}

// The buffer is written at writeStart_ and cleared even when writing fails. writeFailed_ then
// makes every later Write fail, and also the Close of a rewrite.
void TSLCharFile::FlushWrites() {
  if (writeBuffer_.empty()) return;
  const bool ok = WriteAll(fd_, writeBuffer_.data(), writeBuffer_.size(), writeStart_);
  writeBuffer_.clear();
  if (!ok) {
    writeFailed_ = true;
    throw EError("Disk full while writing to file");
  }
}

// After an Open, closing only flushes. After a Rewrite, the temporary file is fsynced before it is
// renamed over the target, so the target holds either all of its old or all of its new contents.
// Any failure deletes the temporary file.
void TSLCharFile::Close() {
  if (fd_ < 0) return;
  try {
    FlushWrites();
  } catch (...) {
    Discard();
    throw;
  }
  if (tempName_.empty()) {
    CloseHandle();
    return;
  }
  const bool failed = writeFailed_ || ::fsync(fd_) != 0;
  CloseHandle();
  if (failed || ::rename(tempName_.c_str(), fileName_.c_str()) != 0) {
    Discard();
    throw EError(failed ? "Disk full while writing to file" : "File couldn't be created");
  }
  tempName_.clear();
  // Make the rename itself durable.
  const std::string dir = std::filesystem::path(fileName_).parent_path().string();
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// Pending writes are flushed before a refill, so the read sees them. The check below holds the
// rule that readStart_ + readIndex_ equals position_.
uint8_t TSLCharFile::ReadChar() {
  RequireOpen();
  if (eof_) throw EError("Try to read past the end of the file");
  if (readIndex_ >= readFill_) {
    FlushWrites();
    const ssize_t n = ReadSome(fd_, readBuffer_.data(), kReadBufferSize, position_);
    if (n <= 0) throw EError(StrFormat("%s error: tried to read past the end of file", ClassName()));
    readStart_ = position_;
    readFill_ = static_cast<size_t>(n);
    readIndex_ = 0;
  }
  if (readStart_ + static_cast<int64_t>(readIndex_) != position_) throw EError("Internal error");
  const auto c = static_cast<uint8_t>(readBuffer_[readIndex_++]);
  ++position_;
  UpdateEof();
  return c;
}

// Answers the buffered bytes from position_ on without consuming them, clipped to size_ -
// position_. It is empty when closed, at end, write-only or on a read error. The view is valid
// only until the next read, write or refill.
std::string_view TSLCharFile::ReadWindow() {
  if (fd_ < 0 || eof_ || mode_ == smWrite) return {};
  if (readIndex_ >= readFill_) {
    FlushWrites();
    const ssize_t n = ReadSome(fd_, readBuffer_.data(), kReadBufferSize, position_);
    if (n <= 0) return {};
    readStart_ = position_;
    readFill_ = static_cast<size_t>(n);
    readIndex_ = 0;
  }
  size_t available = readFill_ - readIndex_;
  if (static_cast<int64_t>(available) > size_ - position_)
    available = static_cast<size_t>(size_ - position_);
  return std::string_view(readBuffer_.data() + readIndex_, available);
}

// `count` must not exceed the size of the last ReadWindow; nothing here checks it.
void TSLCharFile::ConsumeWindow(size_t count) {
  readIndex_ += count;
  position_ += static_cast<int64_t>(count);
  UpdateEof();
}

void TSLCharFile::WriteChar(uint8_t c) {
  const char byte = static_cast<char>(c);
  Write(std::string_view(&byte, 1));
}

// Each buffer covers one contiguous run starting at writeStart_. For example, after writing 10
// bytes at 0 and seeking to 4, the buffer ends at 10, not 4, so it is flushed before the new bytes
// go in.
void TSLCharFile::Write(std::string_view data) {
  RequireOpen();
  if (mode_ == smRead || writeFailed_) throw EError("Disk full while writing to file");
  // Bytes already read ahead may be overwritten now.
  readFill_ = readIndex_ = 0;
  if (!writeBuffer_.empty() &&
      writeStart_ + static_cast<int64_t>(writeBuffer_.size()) != position_)
    FlushWrites();
  if (writeBuffer_.empty()) {
    writeStart_ = position_;
    if (writeBuffer_.capacity() < kWriteBufferSize) writeBuffer_.reserve(kWriteBufferSize);
  }
  writeBuffer_.insert(writeBuffer_.end(), data.begin(), data.end());
  position_ += static_cast<int64_t>(data.size());
  if (position_ > size_) size_ = position_;
  UpdateEof();
  if (writeBuffer_.size() >= kWriteBufferSize) FlushWrites();
}

// Position size_ itself is allowed. Inside the buffered read range only the index moves. A
// position equal to readStart_ + readFill_ leaves nothing buffered, so the next read refills.
void TSLCharFile::Seek(int64_t position) {
  RequireOpen();
  if (position > size_) throw EError("Try to seek past the end of the file");
  if (position < 0) throw EError("Try to seek to a position less than zero");
  if (readFill_ > 0 && position >= readStart_ &&
      position <= readStart_ + static_cast<int64_t>(readFill_)) {
    readIndex_ = static_cast<size_t>(position - readStart_);
  } else {
    readFill_ = readIndex_ = 0;
  }
  position_ = position;
  UpdateEof();
}

}  // namespace tolvek
