// Parameters served by UPID from the drive's parameter tree files: reads and writes of ROM and
// RAM as the PC sends them, the values seen by the memory commands at the records' addresses,
// the refusals, the string and 48-bit exceptions the PC uses, the reload of RAM from ROM at a
// reset, and tree files the simulator refuses to start with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "sim_client.h"

namespace tolvek::test {
namespace {

using TClock = std::chrono::steady_clock;

// Arguments for the fixture drive description and its tree directory; any extra options come after
// them.
std::vector<std::string> FixtureDrive(std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--drive", TOLVEK_TEST_DATA_DIR "/par-drive.stx", "--partrees",
                                TOLVEK_TEST_DATA_DIR "/ParTrees"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Builds the prefix, then the text's characters with no terminator, then the suffix, which is
// where a step adds a terminator byte.
TBytes Text(const std::string& text, TBytes prefix, TBytes suffix = {}) {
  prefix.insert(prefix.end(), text.begin(), text.end());
  prefix.insert(prefix.end(), suffix.begin(), suffix.end());
  return prefix;
}

// UPIDs of the fixture tree (data/ParTrees/PARTEST_FIX_V1S0.IN2).
constexpr uint8_t Speed = 10, Offset = 11, Enable = 12, Label = 13, Hours = 14, Mode = 15,
                  Position = 16, Title = 17;

// Steps build on each other. For example, 'refused writes changed nothing' expects 22 00, the
// value the word write left, and 'read back as 1' expects the 0x0200 written to Enable to read as
// 1.
TEST(Parameters, ReadAndWriteRomAndRamByUpid) {
  // Memory commands carry a three-byte address, low byte first: 00 10 00 is $1000, Speed's RAM
  // address in the tree, and 00 00 84 is $840000, its ROM address. Speed's default of 1500 is
  // 0x05DC, so both memories read DC 05.
  struct TStep {
    const char* what;
    // Parameter requests are the command, a selector, then the UPID's low and high bytes; selector
    // 0 is ROM, 1 is RAM and 2 writes both. Answers echo the command, then a status byte that is
    // 0x00 on success, then any value.
    TBytes request, answer;
  };
  // Enable (bit 3) and Mode (bits 4-5) share the word at $1008. Defaults 1 and 2 give 0x08 + 0x20
  // = 0x28, clearing Enable leaves 0x20, and Mode 1 with Enable on gives 0x18. Mode 4 needs a
  // third bit and is refused. Label may take its full MaxSize of 8 with no terminator. The caption
  // at $840030 is written with its terminator, so 'Hello' fits but the six-character 'Hello!' is
  // refused, by block write and by UPID alike.
  const TStep steps[] = {
      {"ROM holds the default", {0x88, 0x00, Speed, 0x00}, {0x88, 0x00, 0xDC, 0x05}},
      {"RAM holds the default", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0xDC, 0x05}},
      {"a word read at the RAM address sees it", {0x10, 0x00, 0x10, 0x00}, {0x10, 0x00, 0xDC, 0x05}},
      {"a word read at the ROM address sees it", {0x10, 0x00, 0x00, 0x84}, {0x10, 0x00, 0xDC, 0x05}},
      {"write RAM", {0x89, 0x01, Speed, 0x00, 0x34, 0x12}, {0x89, 0x00}},
      {"RAM changed", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x34, 0x12}},
      {"ROM did not", {0x88, 0x00, Speed, 0x00}, {0x88, 0x00, 0xDC, 0x05}},
      {"write ROM", {0x89, 0x00, Speed, 0x00, 0x78, 0x56}, {0x89, 0x00}},
      {"ROM changed", {0x88, 0x00, Speed, 0x00}, {0x88, 0x00, 0x78, 0x56}},
      {"RAM did not", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x34, 0x12}},
      {"write both", {0x89, 0x02, Speed, 0x00, 0x01, 0x00}, {0x89, 0x00}},
      {"ROM of both", {0x88, 0x00, Speed, 0x00}, {0x88, 0x00, 0x01, 0x00}},
      {"RAM of both", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x01, 0x00}},
      {"a block read sees RAM", {0x30, 0x00, 0x10, 0x00, 0x02}, {0x30, 0x00, 0x01, 0x00}},
      {"a word write is the parameter's RAM value", {0x11, 0x00, 0x10, 0x00, 0x22, 0x00}, {0x11, 0x00}},
      {"read after the word write", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x22, 0x00}},

      {"32-bit default, RAM only", {0x88, 0x01, Offset, 0x00}, {0x88, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"no ROM to read", {0x88, 0x00, Offset, 0x00}, {0x88, 0x1B}},
      {"no ROM to write", {0x89, 0x00, Offset, 0x00, 1, 2, 3, 4}, {0x89, 0x1B}},
      {"no ROM for both", {0x89, 0x02, Offset, 0x00, 1, 2, 3, 4}, {0x89, 0x1B}},
      {"refused both left RAM alone", {0x88, 0x01, Offset, 0x00}, {0x88, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"48-bit, ROM read only", {0x88, 0x00, Hours, 0x00}, {0x88, 0x00, 0x40, 0xE2, 0x01, 0x00, 0x00, 0x00}},
      {"read-only ROM is not written", {0x89, 0x00, Hours, 0x00, 1, 2, 3, 4, 5, 6}, {0x89, 0x1B}},

      {"unknown UPID, read", {0x88, 0x01, 0x63, 0x00}, {0x88, 0x1A}},
      {"unknown UPID, write", {0x89, 0x01, 0x63, 0x00, 0x01, 0x00}, {0x89, 0x1A}},
      {"the high UPID byte counts", {0x88, 0x01, Speed, 0x01}, {0x88, 0x1A}},
      {"unknown read selector", {0x88, 0x02, Speed, 0x00}, {0x88, 0x10}},
      {"value too short", {0x89, 0x01, Speed, 0x00, 0x01}, {0x89, 0x11}},
      {"value too long", {0x89, 0x01, Speed, 0x00, 0x01, 0x02, 0x03}, {0x89, 0x11}},
      {"no value at all", {0x89, 0x01, Speed, 0x00}, {0x89, 0x11}},
      {"read with a value", {0x88, 0x01, Speed, 0x00, 0x00}, {0x88, 0x11}},
      {"UPID cut short", {0x88, 0x01, Speed}, {0x88, 0x11}},
      {"refused writes changed nothing", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x22, 0x00}},

      {"boolean default", {0x88, 0x01, Enable, 0x00}, {0x88, 0x00, 0x01, 0x00}},
      {"bit field default", {0x88, 0x01, Mode, 0x00}, {0x88, 0x00, 0x02, 0x00}},
      {"both in one word: bit 3 and bits 4-5", {0x10, 0x08, 0x10, 0x00}, {0x10, 0x00, 0x28, 0x00}},
      {"the ROM word alike", {0x10, 0x08, 0x00, 0x84}, {0x10, 0x00, 0x28, 0x00}},
      {"boolean off", {0x89, 0x01, Enable, 0x00, 0x00, 0x00}, {0x89, 0x00}},
      {"only its bit cleared", {0x10, 0x08, 0x10, 0x00}, {0x10, 0x00, 0x20, 0x00}},
      {"any non-zero word is on", {0x89, 0x01, Enable, 0x00, 0x00, 0x02}, {0x89, 0x00}},
      {"read back as 1", {0x88, 0x01, Enable, 0x00}, {0x88, 0x00, 0x01, 0x00}},
      {"bit field 1", {0x89, 0x01, Mode, 0x00, 0x01, 0x00}, {0x89, 0x00}},
      {"boolean kept", {0x10, 0x08, 0x10, 0x00}, {0x10, 0x00, 0x18, 0x00}},
      {"bit field value wider than its children need", {0x89, 0x01, Mode, 0x00, 0x04, 0x00}, {0x89, 0x16}},

      {"string default", {0x88, 0x00, Label, 0x00}, Text("AXIS", {0x88, 0x00})},
      {"string of MaxSize characters, no terminator", Text("ABCDEFGH", {0x89, 0x02, Label, 0x00}), {0x89, 0x00}},
      {"read back whole", {0x88, 0x01, Label, 0x00}, Text("ABCDEFGH", {0x88, 0x00})},
      {"string one too long", Text("ABCDEFGHI", {0x89, 0x01, Label, 0x00}), {0x89, 0x11}},
      {"shorter string", Text("XY", {0x89, 0x01, Label, 0x00}), {0x89, 0x00}},
      {"nothing of the longer one left", {0x88, 0x01, Label, 0x00}, Text("XY", {0x88, 0x00})},
      {"empty string", {0x89, 0x01, Label, 0x00}, {0x89, 0x00}},
      {"read empty", {0x88, 0x01, Label, 0x00}, {0x88, 0x00}},

      {"48-bit signed default", {0x88, 0x00, Position, 0x00}, {0x88, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"48-bit signed written as a block at its ROM address", {0x31, 0x28, 0x00, 0x84, 1, 2, 3, 4, 5, 6}, {0x31, 0x00}},
      {"read by UPID", {0x88, 0x00, Position, 0x00}, {0x88, 0x00, 1, 2, 3, 4, 5, 6}},
      {"a block running past the ROM field", {0x31, 0x28, 0x00, 0x84, 1, 2, 3, 4, 5, 6, 7}, {0x31, 0x11}},
      {"other flash stays closed to memory writes", {0x31, 0x00, 0x01, 0x84, 1, 2}, {0x31, 0x17}},
      {"written at its RAM address", {0x31, 0x18, 0x10, 0x00, 6, 5, 4, 3, 2, 1}, {0x31, 0x00}},
      {"RAM by UPID", {0x88, 0x01, Position, 0x00}, {0x88, 0x00, 6, 5, 4, 3, 2, 1}},

      {"class directory caption read as a string at ROM", {0x34, 0x30, 0x00, 0x84, 0x00, 0x06}, Text("Hi", {0x34, 0x00})},
      {"caption written with its terminator", Text("Hello", {0x35, 0x30, 0x00, 0x84}, {0x00}), {0x35, 0x00}},
      {"caption read back", {0x34, 0x30, 0x00, 0x84, 0x00, 0x06}, Text("Hello", {0x34, 0x00})},
      {"caption by UPID", {0x88, 0x00, Title, 0x00}, Text("Hello", {0x88, 0x00})},
      {"a caption of MaxSize would write past its field", Text("Hello!", {0x35, 0x30, 0x00, 0x84}, {0x00}), {0x35, 0x11}},
      {"by UPID at most MaxSize - 1 too", Text("Hello!", {0x89, 0x00, Title, 0x00}), {0x89, 0x11}},
  };
  // One simulator serves all steps, because later steps rely on what earlier ones wrote.
  TSimProcess sim(FixtureDrive());
  TLineClient line(sim.Device());
  // The whole answer is compared, so a refusal also proves that nothing follows its status byte.
  for (const TStep& step : steps) EXPECT_EQ(line.Talk(step.request), step.answer) << step.what;
}

// Writes that make RAM differ from ROM are followed by a reset. Afterwards RAM holds what ROM had,
// RAM-only parameters hold their defaults, and RAM outside every parameter reads zero.
TEST(Parameters, ResetReloadsRamFromRom) {
  struct TCheck {
    const char* what;
    TBytes request, afterReset;
  };
  // Each write is only checked for success here; its effect is checked after the reset.
  const TBytes writes[] = {
      {0x89, 0x00, Speed, 0x00, 0x99, 0x00},           // ROM only: RAM takes it at the reset
      {0x89, 0x01, Enable, 0x00, 0x00, 0x00},          // RAM only: the ROM bit comes back
      {0x89, 0x01, Offset, 0x00, 0x07, 0x00, 0x00, 0x00},  // RAM-only parameter: back to its default
      Text("RAM", {0x89, 0x01, Label, 0x00}),
      {0x11, 0x00, 0x01, 0x00, 0x34, 0x12},            // plain RAM outside every parameter
  };
  const TCheck checks[] = {
      {"ROM value in RAM", {0x88, 0x01, Speed, 0x00}, {0x88, 0x00, 0x99, 0x00}},
      {"ROM kept", {0x88, 0x00, Speed, 0x00}, {0x88, 0x00, 0x99, 0x00}},
      {"boolean from ROM", {0x88, 0x01, Enable, 0x00}, {0x88, 0x00, 0x01, 0x00}},
      {"RAM-only default", {0x88, 0x01, Offset, 0x00}, {0x88, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"string from ROM", {0x88, 0x01, Label, 0x00}, Text("AXIS", {0x88, 0x00})},
      {"other RAM cleared", {0x10, 0x00, 0x01, 0x00}, {0x10, 0x00, 0x00, 0x00}},
  };
  // A short reset time keeps the starting phase, during which parameter reads are refused, brief.
  TSimProcess sim(FixtureDrive({"--reset-time", "100"}));
  TLineClient line(sim.Device());
  for (const TBytes& write : writes) ASSERT_EQ(line.Talk(write), (TBytes{write[0], 0x00}));
  // The 0x22 request is answered at once; a parameter read right after it gets 0x19 instead of a
  // value.
  EXPECT_EQ(line.Talk({0x22}), (TBytes{0x22, 0x00}));
  EXPECT_EQ(line.Talk({0x88, 0x01, Speed, 0x00}), (TBytes{0x88, 0x19})) << "not served while starting";
  // Polls the 0x03 request until it answers 00 00 80, as a running drive does in the other tests,
  // or until Eventually passes. Each Talk waits for its answer, so the empty loop does not spin
  // freely.
  const auto end = TClock::now() + Eventually;
  while (line.Talk({0x03, 0x00}) != TBytes{0x03, 0x00, 0x00, 0x80} && TClock::now() < end) {
  }
  for (const TCheck& check : checks) EXPECT_EQ(line.Talk(check.request), check.afterReset) << check.what;
}

// The fixture drive names a module whose tree file is absent. The other modules' parameters are
// still served, and the missing file is named on stderr.
TEST(Parameters, AModuleWithoutTreeFileIsNamedAndServesNothing) {
  TSimProcess sim(FixtureDrive());
  TLineClient line(sim.Device());
  EXPECT_EQ(line.Talk({0x88, 0x01, Speed, 0x00}), (TBytes{0x88, 0x00, 0xDC, 0x05}));
  sim.Stop();
  EXPECT_NE(sim.Stderr().find("NOTREE_GONE_V1S0.IN2"), std::string::npos) << sim.Stderr();
}

TEST(Parameters, ParametersBeyondASmallMemoryMapAreRefusedNotFatal) {
  // Two-byte addresses reach the fixture's RAM fields but none of its ROM fields at $840000:
  // the drive still starts and answers what it can.
  TSimProcess sim(FixtureDrive({"--address-width", "2", "--flash-base", "0x8000"}));
  TLineClient line(sim.Device());
  // With two-byte addresses, Speed's ROM field at $840000 is out of reach, so ROM reads and
  // both-writes are refused with 0x12. A refused both-write leaves RAM at its default of DC 05.
  EXPECT_EQ(line.Talk({0x88, 0x00, Speed, 0x00}), (TBytes{0x88, 0x12}));
  EXPECT_EQ(line.Talk({0x89, 0x02, Speed, 0x00, 0x01, 0x00}), (TBytes{0x89, 0x12}));
  EXPECT_EQ(line.Talk({0x88, 0x01, Speed, 0x00}), (TBytes{0x88, 0x00, 0xDC, 0x05})) << "both or neither";
  // RAM at $1000 fits in two bytes, so a RAM-only write still succeeds.
  EXPECT_EQ(line.Talk({0x89, 0x01, Speed, 0x00, 0x01, 0x00}), (TBytes{0x89, 0x00}));
  sim.Stop();
  EXPECT_NE(sim.Stderr().find("parameters lie outside this drive's memory"), std::string::npos) << sim.Stderr();
}

// Each case makes one text change to the good tree and writes it under the fixture's file name
// into a per-process temp directory. The simulator must then exit with status 2, naming the file
// and the problem.
TEST(Parameters, BrokenTreeFilesAreRefusedAtStart) {
  const std::string fixture = TOLVEK_TEST_DATA_DIR "/ParTrees/PARTEST_FIX_V1S0.IN2";
  std::ifstream in(fixture);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct TCase {
    const char* what;
    std::string from, to;  // one change to the good tree
    const char* message;
  };
  // In 'Speed' 51 $1000 $840000 10, the last field is Speed's UPID. Cases change one field: 70000
  // and -2 lie outside -1..65535, giving Offset 10 collides with Speed, and dropping Label's 13
  // leaves 11 values for 13 names.
  const TCase cases[] = {
      {"UPID beyond two bytes", "'Speed' 51 $1000 $840000 10", "'Speed' 51 $1000 $840000 70000", "/UPID 70000 is outside -1..65535"},
      {"UPID below -1", "'Speed' 51 $1000 $840000 10", "'Speed' 51 $1000 $840000 -2", "/UPID -2 is outside -1..65535"},
      {"UPID of the wrong kind", "'Speed' 51 $1000 $840000 10", "'Speed' 51 $1000 $840000 '10'", "/UPID is not an integer"},
      {"UPID used twice", "'Offset' 51 $1004 0 11", "'Offset' 51 $1004 0 10", "UPID 10 of 'Offset' is already the UPID of 'Speed'"},
      {"unknown class", "[D:SInt32", "[D:SInt24", "unknown parameter class 'SInt24'"},
      {"string without room", "'Label' 'AXIS' 0 2 8", "'Label' 'AXIS' 0 2 0", "/MaxSize 0 is outside 1..255"},
      {"bit beyond the word", "'Enable' 51 $1008 3", "'Enable' 51 $1008 16", "/RamBitAddr 16 is outside 0..15"},
      {"bit field default too wide", "'Mode' 2 0 2 'Mode'", "'Mode' 4 0 2 'Mode'", "the default of 'Mode' does not fit its 2-bit field"},
      {"fewer values than keys", "'Label' 'AXIS' 0 2 8 'Label' 51 $1010 $840010 13 '' ]", "'Label' 'AXIS' 0 2 8 'Label' 51 $1010 $840010 ]", "illegal number of values (11) for 13 names"},
      {"Level of the wrong kind", "'Speed' 1500 'DEC' 0 2", "'Speed' 1500 'DEC' 0 '2'", "record 2: /Level is not an integer"},
  };
  // The process id in the name keeps runs apart; every case overwrites the same file in this one
  // directory.
  const std::string dir = (std::filesystem::temp_directory_path() / ("drivesim-trees-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  for (const TCase& c : cases) {
    std::string tree = good;
    // A from-text missing from the good tree stops the test here rather than running the unchanged
    // tree.
    const size_t at = tree.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    tree.replace(at, c.from.size(), c.to);
    std::ofstream(dir + "/PARTEST_FIX_V1S0.IN2") << tree;
    // Runs the simulator until it exits and returns its exit status together with its output.
    const auto [status, output] = RunSimToEnd({"--drive", TOLVEK_TEST_DATA_DIR "/par-drive.stx", "--partrees", dir});
    EXPECT_EQ(status, 2) << c.what << ": " << output;
    EXPECT_NE(output.find("PARTEST_FIX_V1S0.IN2"), std::string::npos) << c.what << ": " << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvek::test
