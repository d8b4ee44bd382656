// Loading a HEX file into flash through the loader service, as the "&Loader Demo" window does:
// what reaches the drive, the texts the load ends with, the line numbers and the abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "loader/hex_file_loader.h"
#include "loader_test_support.h"

namespace tolvek::testing {
namespace {

class HexFileLoaderTest : public LoaderFixture {
protected:
  // The file is opened in binary mode so the "\r\n", "\n" or "\r" line ends of a case reach the
  // reader exactly as written.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = Root() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }

  // Loads `text` and serves the drive until the load has ended; the window's log lines.
  std::vector<std::string> Load(THexFileLoader& hex, const std::string& text) {
    std::vector<std::string> lines;
    // The lambda captures the local `lines` by reference. It is cleared again after the load, so
    // that no later log line writes into a vector that no longer exists.
    hex.OnLog = [&](const std::string& line) { lines.push_back(line); };
    hex.Load(WriteFile("load.h86", text));
    EXPECT_TRUE(ServeUntil([&] { return !hex.IsLoading(); }));
    hex.OnLog = nullptr;
    return lines;
  }
};

struct LoadCase {
  const char* what;
  std::string text;
  std::vector<std::string> log;
  std::vector<std::pair<uint32_t, std::string>> written;  // address, bytes
  const char* lastAction;
};

// Each case runs on the same connected loader. `memory` is cleared first, so a byte the case never
// wrote reads back as $FF through Memory(). The record that a type 04 record ":02000004008179"
// sets to upper address $0081 lands at $810010.
TEST_F(HexFileLoaderTest, LoadsRecordsAtTheirFullAddressOrStopsAtTheFirstBadOne) {
  const std::string end = ":00000001FF\r\n";
  // In the type 05 and bad-checksum cases the data record read before the failure still reads $FF.
  // The load ends before that record's bytes reach the drive.
  const LoadCase cases[] = {
      {"types 04, 00, 00, 01", ":02000004008179\r\n:0400100001020304E2\r\n:02001400AABB85\r\n" + end,
       {"file successfully loaded."},
       {{0x810010, "\x01\x02\x03\x04"}, {0x810014, "\xAA\xBB"}},
       "Line Nr. 4"},
      {"a type 05 record", ":02000004008179\r\n:0400100001020304E2\r\n:0400000500001000E7\r\n" + end,
       {"format error in hex file."},
       {{0x810010, "\xFF\xFF\xFF\xFF"}},
       "Line Nr. 3"},
      {"lower-case digits", ":0400100001020304e2\r\n" + end, {"format error in hex file."}, {}, "Line Nr. 0"},
      {"a damaged checksum: the record is not written", ":02000004008179\r\n:0400100001020304E3\r\n" + end,
       {"format error in hex file."},
       {{0x810010, "\xFF\xFF\xFF\xFF"}},
       "Line Nr. 1"},
      {"no end record", ":02000004008179\r\n:0400100001020304E2\r\n", {"format error in hex file."}, {}, "Line Nr. 2"},
      {"an empty file", "", {"format error in hex file."}, {}, "Line Nr. 0"},
  };
  THexFileLoader hex;
  hex.Connect(*devices, "Drive1");
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    memory.clear();
    std::string lastAction;
    // Starting at -1 lets a first report of 0 pass. EXPECT_GE then makes sure progress never goes
    // backwards within one load.
    int lastProgress = -1;
    hex.OnProgress = [&](const std::string& action, int progress) {
      lastAction = action;
      EXPECT_GE(progress, lastProgress);
      lastProgress = progress;
    };
    EXPECT_EQ(Load(hex, c.text), c.log);
    for (const auto& [address, bytes] : c.written) EXPECT_EQ(Memory(address, bytes.size()), bytes);
    EXPECT_EQ(lastAction, c.lastAction);
    EXPECT_EQ(dialog->Caption, "Load Hex-File");
    EXPECT_EQ(dialog->ActionText, c.lastAction);
    // The dialog's log keeps growing across cases, so only the presence of the case's final line
    // is checked.
    EXPECT_NE(dialog->Log.find(c.log.back()), std::string::npos) << dialog->Log;
  }
}

TEST_F(HexFileLoaderTest, ConsecutiveRecordsGoOutIn512ByteBlocks) {
  std::string text = ":0200000400807A\r\n";
  for (int i = 0; i < 64; ++i) {  // 64 records of 16 bytes: 1024 bytes from $800000
    char line[64];
    const uint16_t address = static_cast<uint16_t>(i * 16);
    // Each checksum is the two's complement of length + address bytes + type + data. For i = 0 the
    // data bytes are 0..15, summing to 120; 16 + 120 = 136 = $88, so the checksum is $78.
    uint8_t sum = static_cast<uint8_t>(16 + (address >> 8) + (address & 0xFF));
    std::string data;
    for (int b = 0; b < 16; ++b) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b + i);
      data += hex;
      sum = static_cast<uint8_t>(sum + b + i);
    }
    std::snprintf(line, sizeof line, ":10%04X00%s%02X\r\n", address, data.c_str(), static_cast<uint8_t>(-sum));
    text += line;
  }
  text += ":00000001FF\r\n";
  THexFileLoader hex;
  hex.Connect(*devices, "Drive1");
  EXPECT_EQ(Load(hex, text), std::vector<std::string>{"file successfully loaded."});
  // The 1024 contiguous bytes from $800000 go out as exactly two batches of 512.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].Address, 0x800000u);
  EXPECT_EQ(batches[0].Bytes, 512u);
  EXPECT_EQ(batches[1].Address, 0x800200u);
  // $8003F0 is the first byte of record i = 63, whose bytes start at b + i = $3F. This makes the
  // last two bytes of the second block read $3F $40.
  EXPECT_EQ(Memory(0x8003F0, 2), "\x3F\x40");
  EXPECT_EQ(dialog->Progress, 100);
}

TEST_F(HexFileLoaderTest, TheDialogButtonAbortsAtTheNextRecord) {
  std::string text = ":0200000400807A\r\n";
  for (int i = 0; i < 20; ++i) text += ":0400100001020304E2\r\n";
  text += ":00000001FF\r\n";
  THexFileLoader hex;
  hex.Connect(*devices, "Drive1");
  int records = 0;
  hex.OnProgress = [&](const std::string&, int) {
    // The button is pressed inside the fifth progress report. `records` still being 5 after the
    // load shows that no further record was reported before the abort took effect.
    if (++records == 5) dialog->OnButton();
  };
  EXPECT_EQ(Load(hex, text), std::vector<std::string>{"file loading aborted by user."});
  EXPECT_EQ(records, 5);
  EXPECT_EQ(hex.Outcome(), THexFileLoader::hoAborted);
}

TEST_F(HexFileLoaderTest, AMissingFileRaisesAndALoaderThatIsNotReadyBeeps) {
  // The counter replaces the user interface for this test only. It is put back at the end, and a
  // failed ASSERT before that would skip the restore.
  class BeepCounter : public TRecordingUserInterface {
  public:
    void Beep() override { ++Beeps; }
    int Beeps = 0;
  } counter;
  SetUserInterface(&counter);
  THexFileLoader hex;
  const std::string file = WriteFile("x.h86", ":00000001FF\r\n");
  try {
    hex.Load(Root() + "missing.h86");
    ADD_FAILURE() << "no failure";
  } catch (const EError& failure) {
    EXPECT_EQ(failure.Message(), "file with name '" + Root() + "missing.h86' doesn't exist");
  }
  // Loading before Connect does not raise. It only beeps.
  hex.Load(file);
  EXPECT_EQ(counter.Beeps, 1) << "not connected";
  hex.Connect(*devices, "Drive1");
  hex.Load(file);
  // A second Load while the first is still running is refused with a second beep and does not
  // disturb the load in progress.
  hex.Load(file);
  EXPECT_EQ(counter.Beeps, 2) << "still loading";
  ASSERT_TRUE(ServeUntil([&] { return !hex.IsLoading(); }));
  EXPECT_EQ(hex.Outcome(), THexFileLoader::hoLoaded);
  SetUserInterface(&ui);
}

}  // namespace
}  // namespace tolvek::testing
