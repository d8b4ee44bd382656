// Building the image and writing it as HEX text.
#include "firmware_image.h"

namespace tolvek {

namespace {

constexpr uint16_t kInfoBlockSize = 64;

void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text) {
  for (size_t i = 0; i < 16 && i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
}

// The record the drives keep: mark "QI", size, type, index; name at 12, the program start address
// (type 2) or the module's sub-name at 28; version and sub-version at 44; the extra text at 48.
std::vector<uint8_t> InfoBlock(const TFirmwareNode& node, uint16_t index, uint32_t flashBase) {
  std::vector<uint8_t> out(kInfoBlockSize, 0x00);
  out[0] = 'Q';
  out[1] = 'I';
  PutLe(out, 2, kInfoBlockSize, 2);
  PutLe(out, 4, node.Type, 2);
  PutLe(out, 6, index, 2);
  PutText(out, 12, node.Name);
  // The drives keep the program start as an address: the start command is given exactly it.
  if (node.Type == 2) PutLe(out, 28, flashBase + node.StartOffset, 4);
  else PutText(out, 28, node.SubName);
  PutLe(out, 44, node.Version, 2);
  PutLe(out, 46, node.SubVersion, 2);
  PutText(out, 48, node.Extra);
  return out;
}

const char kDigits[] = "0123456789ABCDEF";

void PutHexByte(std::string& out, uint8_t byte) {
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 15]);
}

void PutRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t count, uint8_t key) {
  out.push_back(':');
  uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
  PutHexByte(out, static_cast<uint8_t>(count));
  PutHexByte(out, static_cast<uint8_t>(address >> 8));
  PutHexByte(out, static_cast<uint8_t>(address));
  PutHexByte(out, type);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = static_cast<uint8_t>(data[i] ^ key);
    sum = static_cast<uint8_t>(sum + byte);
    PutHexByte(out, byte);
  }
  PutHexByte(out, static_cast<uint8_t>(-sum));
  out += "\r\n";
}

}  // namespace

TFirmwareImage DemoFirmware() {
  TFirmwareImage image;
  image.Nodes = {
      {2, "QVFIRMWARE", "", "", 3, 2, 0x1000},
      {5, "QVDRIVE", "CONTROL", "", 3, 1, 0},
      {5, "QVMOTION", "CURVES", "", 2, 1, 0},
      {5, "QVSCOPE", "RECORDER", "DEMO", 1, 4, 0},
  };
  return image;
}

std::vector<TFirmwareRun> ImageRuns(const TFirmwareImage& image) {
  std::vector<TFirmwareRun> runs;
  if (!image.Nodes.empty()) {
    TFirmwareRun info{image.FlashBase, {}};
    for (size_t i = 0; i < image.Nodes.size(); ++i) {
      const std::vector<uint8_t> block = InfoBlock(image.Nodes[i], static_cast<uint16_t>(i), image.FlashBase);
      info.Bytes.insert(info.Bytes.end(), block.begin(), block.end());
    }
    runs.push_back(std::move(info));
  }
  // A fixed generator: the same image on every build, bytes that look like code to a checksum.
  TFirmwareRun program{image.FlashBase + image.ProgramOffset, std::vector<uint8_t>(image.ProgramBytes)};
  uint32_t state = 0x2545F491u;
  for (uint8_t& byte : program.Bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 11);
  }
  runs.push_back(std::move(program));
  return runs;
}

std::string HexText(const std::vector<TFirmwareRun>& runs, uint8_t key, size_t recordBytes) {
  std::string out;
  uint32_t extended = 0xFFFFFFFFu;
  for (const TFirmwareRun& run : runs) {
    for (size_t at = 0; at < run.Bytes.size();) {
      const uint32_t address = run.Address + static_cast<uint32_t>(at);
      if ((address >> 16) != extended) {
        extended = address >> 16;
        const uint8_t upper[2] = {static_cast<uint8_t>(extended >> 8), static_cast<uint8_t>(extended)};
        PutRecord(out, 0x04, 0, upper, 2, 0);
      }
      // A record never crosses a 64 KiB boundary: its 16-bit address could not say so.
      size_t count = std::min(recordBytes, run.Bytes.size() - at);
      count = std::min<size_t>(count, 0x10000 - (address & 0xFFFF));
      PutRecord(out, 0x00, static_cast<uint16_t>(address), run.Bytes.data() + at, count, key);
      at += count;
    }
  }
  PutRecord(out, 0x01, 0, nullptr, 0, 0);
  return out;
}

}  // namespace tolvek
