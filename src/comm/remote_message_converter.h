// The frames that carry messages between two processes over TCP, and the decoder that cuts
// them off the front of the received text.
//
// A frame is a 21-character header of decimal digits with leading zeros (body length: 8,
// sender node: 5, receiver node: 5, kind: 3) followed by the body. The body is scrambled: byte
// i (counted from 1) is XORed with kOddKey for odd i and kEvenKey for even i, which is its own
// inverse. Domains are not carried; the receiving gateway supplies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

class TMxMessage;

// One decoded frame. Body points into the decoder and stays valid until its next Feed or Next.
struct TMxRemoteFrame {
  uint16_t SenderNode = 0;
  uint16_t ReceiverNode = 0;
  uint8_t Kind = 0;
  std::string_view Body;
};

class TMxRemoteMessageConverter {
public:
  enum TDecodeResult : uint8_t { drNeedMore, drFrame, drProtocolError };

  static constexpr size_t kHeaderSize = 21;
  // Longest body accepted: a longer length field is taken for garbage rather than waited for,
  // so a broken or hostile peer cannot make the receiver hoard memory.
  static constexpr uint32_t kMaxBodyLength = 1048576;
  static constexpr uint8_t kOddKey = 0x6B;
  static constexpr uint8_t kEvenKey = 0x2D;

  // Appends the frame of `message` to `out`; EError for a body over kMaxBodyLength, which the
  // other end would refuse.
  static void Encode(const TMxMessage& message, std::string& out);
  // Scrambles or unscrambles `body` in place.
  static void Scramble(char* body, size_t size);

  // Appends received text (ignored after a protocol error). Never blocks and never fails:
  // faults show in Next.
  void Feed(std::string_view text);
  // Cuts the first complete frame off the received text (drFrame, `frame` filled), or answers
  // that more text is needed, or that the header is broken: a non-digit, a body longer than
  // kMaxBodyLength, a node number over 65535 or a kind over 255. A protocol error sticks until
  // Reset, because nothing after it can be trusted.
  TDecodeResult Next(TMxRemoteFrame& frame);
  // Forgets the received text and any error.
  void Reset();

  // Received characters not yet cut off as frames.
  size_t Pending() const { return text_.size() - start_; }
  // What the protocol error was.
  const std::string& ErrorText() const { return error_; }

private:
  TDecodeResult Refuse(std::string text);

  std::string text_;
  size_t start_ = 0;    // where the current frame begins in text_
  size_t checked_ = 0;  // header characters of the current frame found to be digits
  std::string error_;
};

}  // namespace tolvek
