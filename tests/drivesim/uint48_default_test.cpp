// A 48-bit counter's default keeps its high word: the drive takes the low 48 bits of the tree
// file's "DefValue", as the PC does, so both sides agree on a value above 2^32.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim_client.h"

namespace tolvek::test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t Hours = 14;

TEST(Parameters, A48BitDefaultKeepsItsHighWord) {
  const struct {
    const char* what;
    const char* defValue;
    TBytes answer;
  } cases[] = {
      {"above 2^32", "$0123456789AB", {0x88, 0x00, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
      {"the largest 48-bit value", "$FFFFFFFFFFFF", {0x88, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"bits above 48 are dropped", "$7FFF000000000005", {0x88, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  const fs::path source = fs::path(TOLVEK_TEST_DATA_DIR) / "ParTrees" / "PARTEST_FIX_V1S0.IN2";
  std::ifstream in(source);
  const std::string tree((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string record = "'Hours' 123456 ";
  ASSERT_NE(tree.find(record), std::string::npos);
  for (const auto& c : cases) {
    const fs::path dir = fs::temp_directory_path() / ("tolvek_uint48_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string text = tree;
    text.replace(text.find(record), record.size(), std::string("'Hours' ") + c.defValue + " ");
    std::ofstream(dir / "PARTEST_FIX_V1S0.IN2") << text;
    {
      TSimProcess sim({"--drive", TOLVEK_TEST_DATA_DIR "/par-drive.stx", "--partrees", dir.string()});
      TLineClient line(sim.Device());
      EXPECT_EQ(line.Talk({0x88, 0x00, Hours, 0x00}), c.answer) << c.what;
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tolvek::test
