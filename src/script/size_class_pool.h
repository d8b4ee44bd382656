// Free lists of small memory blocks by exact size, for the values and dictionary entry arrays
// that scripts and the decoder make and drop by the million.
//
// One pool per thread (the user keeps it `thread_local`): Allocate and Free touch only the
// calling thread's lists, without a lock. A block freed on another thread than the one that made
// it joins the freeing thread's list. Blocks are carved from 64 KiB chunks taken lazily from the
// heap and kept for the life of the process; sizes are in steps of kGranule, so a block takes no
// more memory than its size rounded to that step. Sizes above kMaxPooled are the caller's to
// take from the heap.
//
// In builds with AddressSanitizer or ThreadSanitizer kPlainHeap is true: the users then take
// every block from the heap, so that the sanitizers see each block's life.
#pragma once

#include <cstddef>
#include <new>

namespace tolvek {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPlainHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kPlainHeap = true;
#else
inline constexpr bool kPlainHeap = false;
#endif
#else
inline constexpr bool kPlainHeap = false;
#endif

template <std::size_t Granule, std::size_t MaxPooled>
class TSizeClassPool {
public:
  static constexpr std::size_t kGranule = Granule;
  static constexpr std::size_t kMaxPooled = MaxPooled;
  static constexpr std::size_t kChunkSize = 64 * 1024;
  static_assert(Granule >= sizeof(void*) && MaxPooled <= kChunkSize);

  // A block of `size` bytes (at most kMaxPooled).
  void* Allocate(std::size_t size) {
    const std::size_t index = (size + kGranule - 1) / kGranule;
    if (TFree* head = free_[index]) {
      TFree* next = head->Next;
      free_[index] = next;
      // Freed blocks lie all over the heap and the list is followed one link per allocation:
      // fetching the next link now means the next allocation does not wait for memory.
      __builtin_prefetch(next);
      return head;
    }
    return Carve(index * kGranule);
  }

  // Gives back a block that Allocate made for `size` bytes (on any thread).
  void Free(void* p, std::size_t size) noexcept {
    const std::size_t index = (size + kGranule - 1) / kGranule;
    auto* node = static_cast<TFree*>(p);
    node->Next = free_[index];
    free_[index] = node;
  }

private:
  // A block of `rounded` bytes from the current chunk (a new one when it is used up): kept out
  // of line, so that the free-list case above stays small enough to be inlined where values are
  // made.
  [[gnu::noinline]] void* Carve(std::size_t rounded) {
    if (static_cast<std::size_t>(end_ - next_) < rounded) {
      next_ = static_cast<char*>(::operator new(kChunkSize));
      end_ = next_ + kChunkSize;
    }
    void* p = next_;
    next_ += rounded;
    return p;
  }

  struct TFree {
    TFree* Next;
  };
  TFree* free_[kMaxPooled / kGranule + 1] = {};
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tolvek
