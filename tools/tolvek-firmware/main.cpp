// tolvek-firmware: writes firmware images for the simulated drive as Intel HEX files. The form
// follows each output's extension: ".h86" and ".hx2" carry the image as it goes into flash,
// ".gr2" carries it encoded with the drive's data key (the drive decodes it as it programs).
//
//   tolvek-firmware [--program-bytes N] [--plain BYTES] OUTPUT...
//
// --plain writes BYTES of program data from address 0 without information blocks (the input of
// the HEX reading benchmark). Exit status 0 on success, 1 with a message on standard error.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware_image.h"

namespace {

// The key the Quarvo drives decode encoded flash data with.
constexpr uint8_t kFlashDataKey = 0x5A;

bool ParseNumber(const std::string& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "tolvek-firmware: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  tolvek::TFirmwareImage image = tolvek::DemoFirmware();
  std::vector<std::string> outputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program-bytes" || arg == "--plain") {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], image.ProgramBytes)) return Fail(arg + " needs a number of bytes");
      ++i;
      if (arg == "--plain") {
        image.Nodes.clear();
        image.FlashBase = 0;
        image.ProgramOffset = 0;
      }
    } else if (arg == "--help") {
      std::puts("usage: tolvek-firmware [--program-bytes N] [--plain BYTES] OUTPUT.h86|.hx2|.gr2 ...");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option " + arg);
    } else {
      outputs.push_back(arg);
    }
  }
  if (outputs.empty()) return Fail("no output file (try --help)");
  const std::vector<tolvek::TFirmwareRun> runs = tolvek::ImageRuns(image);
  for (const std::string& output : outputs) {
    const std::string ext = Extension(output);
    if (ext != ".h86" && ext != ".hx2" && ext != ".gr2") return Fail(output + ": the extension must be .h86, .hx2 or .gr2");
    const std::string text = tolvek::HexText(runs, ext == ".gr2" ? kFlashDataKey : 0);
    FILE* file = std::fopen(output.c_str(), "wb");
    if (!file) return Fail(output + ": cannot be created");
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) return Fail(output + ": cannot be written");
  }
  return 0;
}
