// Random byte streams into the gateway's frame decoder, cut into chunks by the input itself.
// Every frame that comes out must encode back to exactly the bytes it was cut from, no body may
// exceed the limit, and a protocol error must stick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comm/remote_message_converter.h"
#include "kernel/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvek;
  using TConverter = TMxRemoteMessageConverter;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  TConverter converter;
  // The first byte chooses the chunk size, so the fuzzer explores splits as well as contents.
  const size_t chunk = 1 + data[0] % 32;
  size_t consumed = 0;
  bool failed = false;
  TMxMessage* message = NewMessage();
  for (size_t at = 0; at < input.size(); at += chunk) {
    converter.Feed(input.substr(at, chunk));
    const size_t fed = std::min(input.size(), at + chunk);
    TMxRemoteFrame frame;
    for (;;) {
      const TConverter::TDecodeResult result = converter.Next(frame);
      if (result == TConverter::drNeedMore) break;
      if (result == TConverter::drProtocolError) {
        if (converter.ErrorText().empty()) std::abort();
        failed = true;
        break;
      }
      if (failed || frame.Body.size() > TConverter::kMaxBodyLength) std::abort();
      message->SenderNode = frame.SenderNode;
      message->ReceiverNode = frame.ReceiverNode;
      message->Kind = frame.Kind;
      message->SetString(frame.Body);
      std::string encoded;
      TConverter::Encode(*message, encoded);
      if (std::string_view(encoded) != input.substr(consumed, encoded.size())) std::abort();
      consumed += encoded.size();
    }
    if (!failed && consumed + converter.Pending() != fed) std::abort();
  }
  FreeMessage(message);
  return 0;
}
