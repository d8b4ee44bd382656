// "BlockReader" and "BlockWriter" end to end on the simulated drive: blocks written from
// hexadecimal and binary text read back as words, binary and hexadecimal text; failures of the
// drive land in the result, misuse fails with its text, and objects whose device is gone refuse
// to touch it.
#include <gtest/gtest.h>

#include <string>

#include "script_system_fixture.h"

namespace tolvek {
namespace {

// Each test starts from the same state: device "Drive1" on COM1, created through d, with reader r
// and writer w bound to it by name.
class BlockTransferEndToEnd : public ScriptSystemFixture {
protected:
  void SetUp() override {
    ScriptSystemFixture::SetUp();
    // The setup script must leave an empty stack, so d, r and w exist for every later Run call in
    // the test.
    ASSERT_EQ(Run("Create:Device /d exch def 'PortName' 'COM1' 1 'Drive1' 'Drive' d.CreateDevice "
                  "'Drive1' Create:BlockReader /r exch def 'Drive1' Create:BlockWriter /w exch def"),
              "");
  }
};

TEST_F(BlockTransferEndToEnd, AWrittenBlockReadsBackAsWordsBinaryAndHexText) {
  // Words pair bytes low byte first: 00 0A gives 0x0A00 = 2560, FF 01 gives 511, and 34 12 gives
  // 4660. The size counts 6 bytes for 3 words. Reset rewinds the reader, so later reads start
  // again from the first byte.
  EXPECT_EQ(Run("4096 '000aFF013412' false w.WriteBlock w.GetResult w.GetSize "
                "4096 3 r.ReadBlock r.GetResult r.GetSize r.GetData "
                "r.Reset 2 r.GetHexData 4 r.GetHexData r.Reset 1 r.GetBinData length"),
            "0 6 0 6 [A 2560 511 4660 ] '000A' 'FF013412' 1");
  // Prepared in steps; binary text goes as it is.
  EXPECT_EQ(Run("4100 false w.Put 'AB' w.PutBinData 'cdef' w.PutHexData w.GetSize w.Execute w.GetResult "
                "4096 8 r.Setup r.Execute r.GetResult 8 r.GetHexData"),
            "4 0 0 '000AFF014142CDEF'");
}

TEST_F(BlockTransferEndToEnd, FourKilobytesTravelInManyFramesAndComeBackUnchanged) {
  std::string hex;
  for (int i = 0; i < 4096; ++i) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The i/256 term shifts the pattern for each 256-byte stretch, so equal stretches cannot hide
    // misplaced frames.
    const int byte = (i * 7 + i / 256) & 0xFF;
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  // 2048 words read are 4096 bytes, matching the 8192 hex digits written.
  EXPECT_EQ(Run("8192 '" + hex + "' false w.WriteBlock w.GetResult w.GetSize "
                "8192 2048 r.ReadBlock r.GetResult r.GetSize 4096 r.GetHexData '" + hex + "' eq"),
            "0 4096 0 4096 #1");
}

TEST_F(BlockTransferEndToEnd, FailuresAndMisuse) {
  // Each case pairs a script with its expected stack or error text. The `what` text is printed
  // when a case fails.
  const struct {
    const char* what;
    const char* script;
    const char* result;
  } cases[] = {
      {"a read outside the drive's memory sets the result, its data is empty",
       "16777214 2 r.ReadBlock r.GetResult 0 gt r.GetData", "#1 [A ]"},
      {"an odd hex text", "4096 false w.Put 'abc' w.PutData", "error: HexToBin: length of string must be a multiple of 2"},
      {"a pair that is no hex number, the writer unchanged",
       "4096 'zz' false w.WriteBlock", "error: '$zz' is not a valid integer value"},
      {"a signed pair", "4096 '-1' false w.WriteBlock", "error: '$-1' is not a valid integer value"},
      {"data before preparation", "w.Clear '00' w.PutData", "error: TBlockWriter.PutData: not initialized"},
      {"execute before preparation", "w.Clear w.Execute", "error: TBlockWriter.Execute: not initialized"},
      {"more bytes than were read", "4096 1 r.ReadBlock 3 r.GetBinData",
       "error: TBlockReader.ReadBytes: 3 bytes asked for, 2 left"},
      {"an unknown device", "'Nope' Create:BlockReader",
       "error: TDeviceManager.GetDevice: device with name 'Nope' not found"},
      {"a device without a Talk service",
       "Create:Device /e exch def 0 'Box' 'Bare' e.CreateDevice 'Box' Create:BlockWriter",
       "error: TDevice.GetService: service with name 'TalkService' not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.result) << c.what;
}

TEST_F(BlockTransferEndToEnd, ObjectsWhoseDeviceIsGoneRefuseToTouchIt) {
  // Setup runs before the device is destroyed, so the later Execute fails on the missing device
  // and not on missing preparation.
  ASSERT_EQ(Run("4096 2 r.Setup d.DestroyDevice d.GetDeviceCount"), "0");
  // Each refusal names the failing method and the deleted device, for reads and writes alike.
  EXPECT_EQ(Run("r.Execute"), "error: TTalkBlockReader.Execute: device 'Drive1' was deleted");
  EXPECT_EQ(Run("4096 1 r.ReadBlock"), "error: TTalkBlockReader.ReadBlock: device 'Drive1' was deleted");
  EXPECT_EQ(Run("4096 '0000' false w.WriteBlock"), "error: TTalkBlockWriter.WriteBlock: device 'Drive1' was deleted");
  EXPECT_EQ(Run("4096 w.PutEnc"), "error: TTalkBlockWriter.PutEnc: device 'Drive1' was deleted");
}

}  // namespace
}  // namespace tolvek
