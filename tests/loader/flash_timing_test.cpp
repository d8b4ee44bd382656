// The simulated drive programs flash in a time proportional to the bytes written, so that a
// download's progress and its benchmark behave like a drive's: writes are answered when their
// bytes are in, long ones announce themselves first, erasing keeps its fixed busy time.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "command_table.h"
#include "drive_model.h"

namespace tolvek::testing {
namespace {

using namespace std::chrono_literals;

struct TimingCase {
  const char* what;
  int flashByteNs;
  std::vector<uint8_t> request;
  std::chrono::microseconds busy;
  bool announced;
};

TEST(FlashTiming, WritesTakeTheirBytesProgrammingTime) {
  std::vector<uint8_t> block{0x32, 0x00, 0x10, 0x80};  // write block to flash at $801000
  block.resize(4 + 250, 0x00);
  std::vector<uint8_t> encoded = block;
  encoded[0] = 0x37;
  const TimingCase cases[] = {
      {"a frame of 250 bytes at the default 8000 ns", 8000, block, 2000us, false},
      {"a word", 8000, {0x12, 0x00, 0x20, 0x80, 0x00, 0x00}, 16us, false},
      {"encoded data", 8000, encoded, 2000us, false},
      {"slow flash: a second or more is announced", 5'000'000, block, 1'250'000us, true},
      {"erase keeps the busy delay", 8000, {0x23, 0x00, 0x00, 0x81}, 100'000us, true},
      {"a refused write takes no time", 8000, {0x32, 0x00, 0x00, 0x00, 0x01, 0x02}, 0us, false},
      {"a memory write takes no time", 8000, {0x31, 0x00, 0x00, 0x00, 0x01, 0x02}, 0us, false},
  };
  for (const TimingCase& c : cases) {
    TDriveConfig config;
    config.flashByteNs = c.flashByteNs;
    TDriveModel drive(config);
    TCommandTable table;
    table.Add(StandardCommandRows());
    const TCommandResult result = table.Execute(c.request, drive, TSimClock::now());
    EXPECT_EQ(result.busy, c.busy) << c.what;
    EXPECT_EQ(!result.interim.empty(), c.announced) << c.what;
  }
}

}  // namespace
}  // namespace tolvek::testing
