// Writes a value graph as text: tokens without line breaks, each followed by one blank;
// composites met again are written as "@k" back-references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/char_classes.h"
#include "script/char_stream.h"
#include "script/sl_collection.h"

namespace tolvek {

// The text writer. Output is collected in a buffer and handed to the stream in pieces, so a
// file is not written byte by byte.
//
// The buffer is a string whose whole length is writable: the text written so far runs from its
// start to `pos_`, and every token first makes room for its longest possible text and then
// stores its bytes through a plain pointer. Tokens are small and numerous (a configuration has
// millions), so this saves a capacity check and a length update per byte or piece. The buffer
// is kept from one encoding to the next, except that a large text without a stream is handed
// over as the buffer itself.
class TSLStreamEncoder : public TSLObject {
public:
  TSLStreamEncoder() = default;
  const char* ClassName() const override { return "TSLStreamEncoder"; }

  // Writes `value` (null as "@0") at the stream's position.
  void EncodeObject(TSLCharStream& stream, TSLObject* value);
  // The text of `value` as EncodeObject writes it.
  std::string EncodeToString(TSLObject* value);

  // Token writers used by the values' Encode operations during an encoding.
  void EncodeObject(TSLObject* value) {
    if (value)
      value->Encode(*this);
    else
      WriteNull();
    if (stream_ && Used() >= kFlushSize) Flush();
  }
  void WriteInt(int64_t value);
  // "0.0##############" with the value rounded to 15 significant digits; general format with
  // 15 significant digits for magnitudes of 1E18 or more and for small numbers whose digits
  // reach past the 15th decimal ("1.5E-16", not "0.0"). Fails for non-finite numbers, which
  // the syntax cannot hold.
  void WriteDouble(double value);
  // Texts and names are taken as strings, not views: a short one is copied and checked as one
  // word read from the string's own buffer, which always has room for it.
  void WriteString(const std::string& text);
  void WriteBoolean(bool value);
  // "/name" or the bare name; fails "%s.CheckIdent: illegal ident '%s'" for a name the
  // syntax cannot read back.
  void WriteIdent(const std::string& name, bool executable) {
#if defined(__SSE2__)
    // Inline, the common case of a dictionary key: a literal name of up to 16 ident characters
    // (read as one block from the string's own buffer, see CopyIdentChars) with room at hand.
    const size_t size = name.size();
    if (!executable && size - 1 < 16 && name.capacity() + 1 >= 16 &&
        static_cast<size_t>(end_ - pos_) >= 18) {
      const __m128i block = LoadBlock16(name.data());
      if ((NonIdentBits16(block) & ((1u << size) - 1)) == 0 &&
          (kCharClass[static_cast<uint8_t>(name[0])] & ccIdentStart)) {
        pos_[0] = '/';
        StoreBlock16(pos_ + 1, block);
        pos_[size + 1] = ' ';
        pos_ += size + 2;
        return;
      }
    }
#endif
    WriteAnyIdent(name, executable);
  }
  // The opener (or "@k" for a composite already written), the contents and the closer.
  void EncodeComposite(TSLComposite& composite);

  // Whether `name` can be written as a name: an ident-start character, then ident characters
  // and separators ("." ":") each followed by an ident-start character.
  static bool IsValidIdent(std::string_view name);

private:
  // Output is handed to the stream whenever this much has been collected.
  static constexpr size_t kFlushSize = 64 * 1024;

  size_t Used() const noexcept { return static_cast<size_t>(pos_ - out_.data()); }
  // At least `size` writable bytes at pos_.
  void Room(size_t size) {
    if (static_cast<size_t>(end_ - pos_) < size) Grow(size);
  }
  void Grow(size_t size);
  void WriteNull();
  // WriteIdent for every name.
  void WriteAnyIdent(const std::string& name, bool executable);
  // Appends `text` with its separating blank.
  void WriteToken(std::string_view text);
  void CheckIdent(std::string_view name) const;
  void Flush();
  void Run(TSLObject* value, size_t initialSize);

  TSLCharStream* stream_ = nullptr;
  std::string out_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  std::vector<TSLComposite*> references_;
  // Length of the last text longer than kFlushSize, to size the buffer for the next one.
  size_t largeText_ = 0;
};

// For the composites' walks over their elements (encoding them, releasing them), a few elements
// ahead of the one at hand: asks for both cache lines a value may span (values are up to 96
// bytes, aligned to 16, and a composite's element list or a string's text often sits in the
// second). Integer arithmetic, as the value may be null; prefetching never faults.
inline void PrefetchValue(const TSLObject* value) noexcept {
  const auto address = reinterpret_cast<uintptr_t>(value);
  __builtin_prefetch(reinterpret_cast<const void*>(address));
  __builtin_prefetch(reinterpret_cast<const void*>(address + 64));
}

// For the same walks, nearer to the element at hand, once its value (asked for by PrefetchValue)
// has arrived: asks for the start of the element list of a dictionary or plain array, which the
// walk reads first when it gets there. The class is told by the address of its type information,
// which is exact for the classes of this program; a value of any other class is merely not
// helped.
void PrefetchElementList(const TSLObject* value) noexcept;

}  // namespace tolvek
