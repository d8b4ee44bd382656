// Reading the link parameters from a login answer or from the "LoginData" text.
#include "comm/talk_link.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "comm/talk_hex.h"

namespace tolvek {

namespace {

// Every live TTalkLink keeps its address here for its whole lifetime. The set is a function-local
// static, so it exists before the first link is built, and this one mutex guards it.
std::mutex liveLinksLock;
std::unordered_set<const TTalkLink*>& LiveLinks() {
  static std::unordered_set<const TTalkLink*> links;
  return links;
}

// Reads at most the first four bytes, least significant first: bytes 34 12 give 0x1234. An empty
// view gives 0.
uint32_t LittleEndian(std::string_view bytes) {
  uint32_t value = 0;
  const size_t count = std::min<size_t>(bytes.size(), 4);
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

}  // namespace

TTalkLink::TTalkLink() {
  std::lock_guard lock(liveLinksLock);
  LiveLinks().insert(this);
}

TTalkLink::~TTalkLink() {
  std::lock_guard lock(liveLinksLock);
  LiveLinks().erase(this);
}

bool TTalkLink::IsLive(const TTalkLink* link) {
  std::lock_guard lock(liveLinksLock);
  return LiveLinks().count(link) != 0;
}

bool ParseLoginAnswer(std::string_view frame, TTalkLinkParameters& link) {
  constexpr size_t kFixed = 15;
  if (frame.size() < kFixed) return false;
  const uint8_t addressWidth = static_cast<uint8_t>(frame[3]);
  // The flash base starts at offset 15 and is as many bytes long as frame[3] says, so this length
  // check can only follow reading that byte.
  if (frame.size() < kFixed + addressWidth) return false;
  TTalkLinkParameters parsed;
  parsed.Protocol = static_cast<uint8_t>(frame[2]);
  parsed.AddressWidth = addressWidth;
  parsed.DataWidth = static_cast<uint8_t>(frame[4]);
  parsed.AddressStep = static_cast<uint8_t>(frame[5]);
  parsed.MaxFrameLength = static_cast<uint8_t>(frame[6]);
  for (int i = 0; i < 4; ++i) parsed.Words[i] = static_cast<uint16_t>(LittleEndian(frame.substr(7 + 2 * i, 2)));
  parsed.FlashBase = LittleEndian(frame.substr(kFixed, addressWidth));
  std::string_view name = frame.substr(kFixed + addressWidth, 16);
  // The name may arrive shorter than 16 bytes at the frame's end. It is cut at its first NUL, and
  // the zeroed Name array keeps the terminator after it.
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  std::memcpy(parsed.Name, name.data(), name.size());
  link = parsed;
  return true;
}

bool ParseLoginData(std::string_view text, TTalkLinkParameters& link) {
  if (text.size() != 8) return false;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const std::string_view pair = text.substr(2 * i, 2);
    if (!std::all_of(pair.begin(), pair.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return false;
    // The digits were checked above, so this parse cannot fail: "1F" gives 0x1F.
    bytes[i] = static_cast<uint8_t>(*ParseTalkHex(pair));
  }
  TTalkLinkParameters parsed;
  parsed.Protocol = 32;
  parsed.AddressWidth = bytes[0];
  parsed.DataWidth = bytes[1];
  parsed.AddressStep = bytes[2];
  parsed.MaxFrameLength = bytes[3];
  link = parsed;
  return true;
}

}  // namespace tolvek
