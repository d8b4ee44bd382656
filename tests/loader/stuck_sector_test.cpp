// The simulated drive's worn flash sector: an erase anywhere in it is answered "flash not
// erased" and keeps what the sector holds, while the other sectors erase as usual. The download
// tests rely on it to show a sector that does not erase.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "command_table.h"
#include "drive_model.h"

namespace tolvek::testing {
namespace {

TEST(StuckSector, OnlyTheWornSectorRefusesToEraseAndKeepsItsBytes) {
  struct TCase {
    const char* what;
    int64_t stuck;
    uint32_t erase;
    uint8_t status;
    uint8_t after;  // the first byte of the erased address afterwards
  };
  const TCase cases[] = {
      {"an address inside the worn sector", 0x80ABCD, 0x800000, 0x14, 0xAB},
      {"the worn sector named by its last address", 0x80FFFF, 0x800010, 0x14, 0xAB},
      {"the next sector erases", 0x80ABCD, 0x810000, 0x00, 0xFF},
      {"no worn sector", -1, 0x800000, 0x00, 0xFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDriveConfig config;
    config.stuckSectorAddress = c.stuck;
    TDriveModel drive(config);
    drive.WriteFlash(c.erase, {0xAB, 0xCD});
    TCommandTable table;
    table.Add(StandardCommandRows());
    const std::vector<uint8_t> request{0x23, static_cast<uint8_t>(c.erase), static_cast<uint8_t>(c.erase >> 8),
                                       static_cast<uint8_t>(c.erase >> 16)};
    const TCommandResult result = table.Execute(request, drive, TSimClock::now());
    ASSERT_GE(result.final.size(), 2u);
    EXPECT_EQ(result.final[1], c.status);
    EXPECT_EQ(result.interim.empty(), c.status != 0) << "a refusal is answered at once";
    EXPECT_EQ(drive.Read(c.erase, 1)[0], c.after);
  }
}

}  // namespace
}  // namespace tolvek::testing
