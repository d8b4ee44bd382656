// The demo firmware the build makes: each form reads as a well-formed HEX file, the forms carry
// the same image (the encoded one with the drive's data key), and its information blocks name
// the new module version whose tree file the installation carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "loader/hex_file_reader.h"

namespace tolvek::testing {
namespace {

std::map<uint32_t, uint8_t> ReadImage(const std::string& path, bool& clean) {
  std::map<uint32_t, uint8_t> image;
  THexFileReader reader;
  clean = reader.Open(path);
  if (!clean) return image;
  THexFileReader::TResult result;
  while ((result = reader.Next()) == THexFileReader::hfData)
    for (uint32_t i = 0; i < reader.Count(); ++i) image[reader.Address() + i] = reader.Data()[i];
  clean = result == THexFileReader::hfEnd;
  return image;
}

TEST(GeneratedFirmware, ThreeFormsOfOneImageNamingTheNewCurvesModule) {
  const std::string base = std::string(TOLVEK_BIN_DIR) + "/Firmware/QVFIRMWARE_V3S2";
  bool clean = false;
  const auto flash = ReadImage(base + ".h86", clean);
  ASSERT_TRUE(clean);
  ASSERT_EQ(ReadImage(base + ".hx2", clean), flash);
  const auto encoded = ReadImage(base + ".gr2", clean);
  ASSERT_TRUE(clean);
  ASSERT_EQ(encoded.size(), flash.size());
  for (const auto& [address, byte] : flash) ASSERT_EQ(encoded.at(address), byte ^ 0x5A) << address;

  // Information blocks from the flash base: the executable firmware V3S2, then the modules.
  std::string names;
  for (uint32_t block = 0x800000; flash.count(block) && flash.at(block) == 'Q'; block += 64) {
    std::string name;
    for (uint32_t i = 12; i < 28 && flash.at(block + i); ++i) name.push_back(static_cast<char>(flash.at(block + i)));
    names += name + " V" + std::to_string(flash.at(block + 44)) + "S" + std::to_string(flash.at(block + 46)) + ";";
  }
  EXPECT_EQ(names, "QVFIRMWARE V3S2;QVDRIVE V3S1;QVMOTION V2S1;QVSCOPE V1S4;");
  EXPECT_TRUE(std::filesystem::exists(std::string(TOLVEK_BIN_DIR) + "/ParTrees/QVMOTION_CURVES_V2S1.IN2"));
  // The drives start exactly the address the executable firmware's block holds.
  uint32_t start = 0;
  for (uint32_t i = 0; i < 4; ++i) start |= uint32_t{flash.at(0x800000 + 28 + i)} << (8 * i);
  EXPECT_EQ(start, 0x801000u);
  EXPECT_EQ(flash.count(start), 1u) << "the program starts where its block says";
}

}  // namespace
}  // namespace tolvek::testing
