// Remote frames: encoding, scrambling and the byte-fed decoder.
#include "comm/remote_message_converter.h"

#include <algorithm>

#include "kernel/message.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// The value of `count` digits at `text`, which the decoder has checked already.
uint32_t DigitsValue(const char* text, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `value` as `count` decimal digits with leading zeros (the callers' fields are wide enough).
void PutDigits(char* at, size_t count, uint32_t value) {
  for (size_t i = count; i-- > 0;) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void TMxRemoteMessageConverter::Scramble(char* body, size_t size) {
  // Index 0 is position 1, an odd one.
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(body[i] ^ ((i & 1) ? kEvenKey : kOddKey));
}

void TMxRemoteMessageConverter::Encode(const TMxMessage& message, std::string& out) {
  const uint32_t size = message.Size();
  if (size > kMaxBodyLength)
    throw EError(StrFormat("TMxRemoteMessageConverter.Encode: message body of %d bytes exceeds %d", size, kMaxBodyLength));
  // Written digit by digit into the text's own room: a formatted string per frame would be an
  // allocation per message.
  const size_t start = out.size();
  out.resize(start + kHeaderSize + size);
  char* header = out.data() + start;
  PutDigits(header, 8, size);
  PutDigits(header + 8, 5, message.SenderNode);
  PutDigits(header + 13, 5, message.ReceiverNode);
  PutDigits(header + 18, 3, message.Kind);
  char* body = header + kHeaderSize;
  uint32_t copied = 0;
  for (const TMxBufferSegment* segment = message.Body().First(); segment && copied < size; segment = segment->next) {
    const uint32_t chunk = std::min<uint32_t>(kMxSegmentSize, size - copied);
    std::copy(segment->data, segment->data + chunk, body + copied);
    copied += chunk;
  }
  Scramble(body, size);
}

void TMxRemoteMessageConverter::Feed(std::string_view text) {
  // After a protocol error nothing is decoded any more, so nothing is kept either.
  if (!error_.empty()) return;
  // Drop what earlier frames left at the front before the text grows again.
  if (start_ > 0 && (start_ == text_.size() || start_ >= 65536)) {
    text_.erase(0, start_);
    start_ = 0;
  }
  text_.append(text);
}

TMxRemoteMessageConverter::TDecodeResult TMxRemoteMessageConverter::Refuse(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  return drProtocolError;
}

TMxRemoteMessageConverter::TDecodeResult TMxRemoteMessageConverter::Next(TMxRemoteFrame& frame) {
  if (!error_.empty()) return drProtocolError;
  const char* header = text_.data() + start_;
  const size_t available = text_.size() - start_;
  // Each header character is looked at once, as soon as it has arrived, so garbage is found
  // without waiting for a whole header.
  for (const size_t end = std::min(available, kHeaderSize); checked_ < end; ++checked_)
    if (!IsDigit(header[checked_]))
      return Refuse(StrFormat("invalid character %.2X at header position %d", static_cast<uint8_t>(header[checked_]),
                              checked_ + 1));
  if (checked_ < 8) return drNeedMore;
  const uint32_t length = DigitsValue(header, 8);
  if (length > kMaxBodyLength)
    return Refuse(StrFormat("frame body of %d bytes exceeds %d", length, kMaxBodyLength));
  if (available < kHeaderSize + length) return drNeedMore;
  const uint32_t sender = DigitsValue(header + 8, 5);
  const uint32_t receiver = DigitsValue(header + 13, 5);
  const uint32_t kind = DigitsValue(header + 18, 3);
  if (sender > 0xFFFF || receiver > 0xFFFF) return Refuse(StrFormat("node number %d out of range", std::max(sender, receiver)));
  if (kind > 0xFF) return Refuse(StrFormat("message kind %d out of range", kind));
  char* body = text_.data() + start_ + kHeaderSize;
  Scramble(body, length);
  frame.SenderNode = static_cast<uint16_t>(sender);
  frame.ReceiverNode = static_cast<uint16_t>(receiver);
  frame.Kind = static_cast<uint8_t>(kind);
  frame.Body = std::string_view(body, length);
  start_ += kHeaderSize + length;
  checked_ = 0;
  return drFrame;
}

void TMxRemoteMessageConverter::Reset() {
  text_.clear();
  start_ = 0;
  checked_ = 0;
  error_.clear();
}

}  // namespace tolvek
