// The demo drive as the installation ships it: every parameter of its three tree files is
// served from where the simulator finds them by default, holds its default at start, and keeps
// a value of its own in each memory (no two parameters' fields overlap, and none lies outside
// the memory map).
#include <gtest/gtest.h>

#include "drive_description.h"
#include "drive_parameters.h"
#include "sim_client.h"

namespace tolvek::test {
namespace {

TBytes Request(uint8_t command, uint8_t selector, uint16_t upid, const TBytes& value = {}) {
  TBytes out{command, selector, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

TBytes Answer(uint8_t command, const TBytes& value = {}) {
  TBytes out{command, 0x00};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// A value of the parameter's kind that differs from every other parameter's (given `seed`
// distinct per parameter), within what the parameter can hold.
TBytes DistinctValue(const TDriveParameter& p, size_t seed) {
  switch (p.layout) {
    case TParameterLayout::plBit:
      return {static_cast<uint8_t>(seed & 1), 0};
    case TParameterLayout::plBits: {
      const uint16_t value = static_cast<uint16_t>(seed % (1u << p.bitWidth));
      return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    }
    case TParameterLayout::plString: {
      std::string text = "v" + std::to_string(seed);
      text.resize(std::min(text.size(), p.maxText));
      return TBytes(text.begin(), text.end());
    }
    case TParameterLayout::plBytes:
      break;
  }
  TBytes value(p.size, 0x00);
  value[0] = static_cast<uint8_t>(seed);
  value[1] = static_cast<uint8_t>(seed >> 8 | 0x40);
  return value;
}

class DemoParameters : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<std::string> missing;
    table = LoadModuleParameters(TOLVEK_BIN_DIR "/ParTrees", LoadDriveDescription(DemoDescription()).nodes, missing);
    ASSERT_TRUE(missing.empty()) << missing.front();
    ASSERT_GT(table.All().size(), 150u);
  }
  TParameterTable table;
};

TEST_F(DemoParameters, EveryParameterIsServedWithItsDefault) {
  TSimProcess sim({});
  TLineClient line(sim.Device());
  for (const TDriveParameter& p : table.All()) {
    if (p.HasRom()) EXPECT_EQ(line.Talk(Request(0x88, 0x00, p.upid)), Answer(0x88, p.defaultValue)) << p.name << " ROM";
    if (p.HasRam()) EXPECT_EQ(line.Talk(Request(0x88, 0x01, p.upid)), Answer(0x88, p.defaultValue)) << p.name << " RAM";
  }
  sim.Stop();
  EXPECT_EQ(sim.Stderr().find("tolvek-drivesim:"), std::string::npos) << sim.Stderr();
}

TEST_F(DemoParameters, EveryWritableFieldKeepsItsOwnValue) {
  struct TMemory {
    const char* what;
    uint8_t readSelector, writeSelector;
    uint16_t writeBit;
  };
  const TMemory memories[] = {{"ROM", 0x00, 0x00, AuWriteRom}, {"RAM", 0x01, 0x01, AuWriteRam}};
  TSimProcess sim({});
  TLineClient line(sim.Device());
  for (const TMemory& m : memories) {
    size_t written = 0;
    for (size_t i = 0; i < table.All().size(); ++i) {
      const TDriveParameter& p = table.All()[i];
      if (!(p.addrUsage & m.writeBit)) continue;
      ASSERT_EQ(line.Talk(Request(0x89, m.writeSelector, p.upid, DistinctValue(p, i))), Answer(0x89)) << p.name << " " << m.what;
      ++written;
    }
    EXPECT_GT(written, 50u) << m.what;
    // Read back only after all were written: a field that overlaps another shows the other's value.
    for (size_t i = 0; i < table.All().size(); ++i) {
      const TDriveParameter& p = table.All()[i];
      if (!(p.addrUsage & m.writeBit)) continue;
      EXPECT_EQ(line.Talk(Request(0x88, m.readSelector, p.upid)), Answer(0x88, DistinctValue(p, i))) << p.name << " " << m.what;
    }
  }
}

}  // namespace
}  // namespace tolvek::test
