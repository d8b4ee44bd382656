// Fuzz target for the text-syntax decoder: decodes every root value of arbitrary bytes, checks
// that what decodes encodes to text that decodes again to the same encoding, and that reading
// the bytes one by one or in small windows gives the same values and failures.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "break_cycles.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/string_stream.h"
#include "script/sl_record.h"

namespace {

using namespace tolvek;

using fuzz::BreakCycles;

// The encoding of `value`, or false when the value holds a name the syntax cannot write.
bool TryEncode(TSLObjectText& codec, TSLObject* value, std::string& text) {
  try {
    text = codec.ObjToStr(value);
    return true;
  } catch (const EError&) {
    return false;
  }
}

void CheckRoundTrip(TSLObjectText& codec, TSLObject* value) {
  std::string first;
  if (!TryEncode(codec, value, first)) return;
  // Encoder output must always decode; after one pass through text the form is stable.
  TRef<TSLObject> again = codec.StrToObj(first);
  std::string second;
  if (!TryEncode(codec, again.Get(), second)) std::abort();
  TRef<TSLObject> third = codec.StrToObj(second);
  std::string thirdText;
  if (!TryEncode(codec, third.Get(), thirdText) || thirdText != second) std::abort();
  BreakCycles(again.Get());
  BreakCycles(third.Get());
}

// A string stream that hands out its bytes in windows of at most `Window` bytes (0: none, so
// the decoder reads byte by byte); the decoder reads common tokens straight from a window only
// when they lie wholly inside it, and must read alike either way.
template <size_t Window>
class TWindowedStringStream : public TSLStringStream {
public:
  std::string_view ReadWindow() override {
    if (Window == 0) return {};
    return TSLStringStream::ReadWindow().substr(0, Window);
  }
};

// Every root value of `stream`: each one's encoding, then the failure that ends the reading.
std::string Transcript(TSLObjectText& codec, TSLCharStream* stream, bool checkRoundTrip) {
  TRef<TSLLookaheadStream> input = MakeRef<TSLLookaheadStream>(stream);
  std::string out;
  for (int roots = 0; roots < 64; ++roots) {
    TRef<TSLObject> value;
    try {
      value = codec.Decoder().DecodeObject(*input, roots % 2 == 0);
    } catch (const EError& e) {
      out += "!" + e.Message();
      break;
    }
    if (!value) break;
    std::string text;
    out += TryEncode(codec, value.Get(), text) ? text : std::string("?");
    out += "|";
    if (checkRoundTrip) CheckRoundTrip(codec, value.Get());
    BreakCycles(value.Get());
  }
  return out;
}

template <class Stream>
std::string TranscriptOf(TSLObjectText& codec, std::string_view data, bool checkRoundTrip) {
  TRef<Stream> stream = MakeRef<Stream>();
  stream->LoadText(data);
  return Transcript(codec, stream.Get(), checkRoundTrip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSLObjectText* codec = new TSLObjectText();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string whole = TranscriptOf<TSLStringStream>(*codec, text, true);
  if (TranscriptOf<TWindowedStringStream<0>>(*codec, text, false) != whole) std::abort();
  if (TranscriptOf<TWindowedStringStream<7>>(*codec, text, false) != whole) std::abort();
  TRefObjManager::Instance().ReleasePool();
  return 0;
}
