// Byte buffers of "Comm" objects.
#include "scripthost/str_buf.h"

#include <algorithm>

#include "platform/error.h"

namespace tolvek {

namespace {

// Range is checked before the cast, so a negative capacity can never wrap into a huge size_t.
size_t CheckedCapacity(int64_t capacity) {
  // The capacity comes from a script: a wrong one must not become a huge allocation.
  if (capacity < 0 || capacity > TStrBuf::kMaxCapacity) throw EError("TStrBuf: invalid capacity");
  return static_cast<size_t>(capacity);
}

}  // namespace

TStrBuf::TStrBuf(int64_t capacity) : storage_(CheckedCapacity(capacity), '\0') {}

void TStrBuf::Add(std::string_view text) {
  // Compares against the free space rather than computing used_ + size, so the check cannot
  // overflow; used_ never exceeds the storage size, so the subtraction cannot go below zero.
  if (text.size() > storage_.size() - used_) throw EError("TStrBuf.Add: buffer overrun");
  storage_.replace(used_, text.size(), text);
  used_ += text.size();
}

void TStrBuf::Set(std::string_view text) {
  // Checks against the whole capacity before used_ is reset, so an overrun leaves the buffer as it
  // was and Add's own check then passes.
  if (text.size() > storage_.size()) throw EError("TStrBuf.Add: buffer overrun");
  used_ = 0;
  Add(text);
}

void TStrBuf::Resize(int64_t capacity) {
  storage_.resize(CheckedCapacity(capacity), '\0');
  // Shrinking cuts the used part too: with 10 bytes used, Resize(4) leaves 4.
  used_ = std::min(used_, storage_.size());
}

std::string TStrBuf::Copy(int64_t from, int64_t count) const {
  // A from of 1 or less starts at index 0. With "abcdef" used, Copy(3, 10) starts at index 2,
  // takes min(10, 4) bytes and gives "cdef".
  const auto start = static_cast<size_t>(std::max<int64_t>(from, 1) - 1);
  if (start >= used_ || count <= 0) return {};
  return std::string(Used().substr(start, static_cast<size_t>(std::min<int64_t>(count, used_ - start))));
}

}  // namespace tolvek
