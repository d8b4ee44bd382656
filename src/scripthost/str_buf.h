// The byte buffers of "Comm" objects: a fixed capacity of storage and the used part of it.
// A receive writes into the storage directly (on the port thread), so the storage only moves
// when the capacity changes, which the script side does only while no receive runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

class TStrBuf {
public:
  // Capacities scripts may ask for: 0 to 16 MiB.
  static constexpr int64_t kMaxCapacity = int64_t{16} << 20;

  // "TStrBuf: invalid capacity" outside 0 .. kMaxCapacity.
  explicit TStrBuf(int64_t capacity);
  const char* ClassName() const { return "TStrBuf"; }

  // Appends after the used part; "TStrBuf.Add: buffer overrun" (and nothing changes) when it
  // does not fit.
  void Add(std::string_view text);
  // Empties the buffer and appends `text`; an overrun leaves the buffer as it was.
  void Set(std::string_view text);
  void Clear() { used_ = 0; }
  // The content is kept up to the new capacity; "TStrBuf: invalid capacity" as above.
  void Resize(int64_t capacity);
  // The used part's bytes from the 1-based position `from` (at least 1), at most `count` of
  // them (a negative count is 0), never beyond the used part.
  std::string Copy(int64_t from, int64_t count) const;

  std::string_view Used() const { return std::string_view(storage_).substr(0, used_); }
  size_t UsedCount() const { return used_; }
  // Sets the used length after a receive, held within the capacity.
  void SetUsed(size_t used) { used_ = used < storage_.size() ? used : storage_.size(); }
  size_t Capacity() const { return storage_.size(); }
  uint8_t* Storage() { return reinterpret_cast<uint8_t*>(storage_.data()); }

private:
  std::string storage_;
  size_t used_ = 0;
};

}  // namespace tolvek
