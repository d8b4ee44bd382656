// What a variable adds to a transfer's batch and how it takes the answer: a block read of its
// size, a block write of its bytes, a boolean's set-bits request with its mask, and answers
// that failed or came back with another length leaving the variable not valid (and never
// raising inside the transfer's completion).
#include <gtest/gtest.h>

#include <string>

#include "../kernel/kernel_test_support.h"
#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_link.h"
#include "comm/talk_patterns.h"
#include "variables/var_item.h"

namespace tolvek::testing {
namespace {

class VarRequests : public TMainSchedulerFixture {
protected:
  VarRequests() {
    client.RegisterStandardPatterns();
    link.Online = true;
    link.Link.AddressWidth = 3;
    link.Link.DataWidth = 2;
    link.Link.AddressStep = 2;
    link.Link.MaxFrameLength = 255;
    actor = client.GetActor();
  }
  ~VarRequests() override { client.ReturnActor(actor); }

  // Puts an answer into the actor's current record, as the Talk server would.
  void Answer(uint8_t status, const std::string& block) {
    // Reads the record at the actor's current position and overwrites only its status and data, so
    // the address and count from the request stay; callers must have reset the actor to that
    // record first.
    TGetBlockRecord record;
    actor->GetData(sizeof record, &record);
    record.Header.Status = status;
    record.Data.Assign(block);
    actor->SetData(sizeof record, &record);
  }

  TTalkClient client;
  TTalkLink link;
  // Each pattern carries its own command byte: 0x30 for block reads, 0x31 for block writes and
  // 0x13 for set-bits; the writes test checks these bytes in the records' headers.
  TGetBlockPattern get{link, 0x30};
  TSetBlockPattern set{link, 0x31};
  TSetBitPattern setBit{link, 0x13};
  TVarPatterns patterns{get, set, setBit};
  TTalkActor* actor = nullptr;
};

TEST_F(VarRequests, ReadAnswersMakeTheVariableValidOnlyWhenWhole) {
  const struct {
    const char* what;
    uint8_t status;
    std::string block;
    bool valid;
    const char* value;
  } cases[] = {
      {"a whole answer", 0, std::string("\xEF\xBE", 2), true, "$BEEF"},
      {"a failed request", 0xB2, std::string("\xEF\xBE", 2), false, ""},
      {"an answer of another length", 0, std::string("\x01\x02\x03", 3), false, ""},
      {"an empty answer", 0, std::string(), false, ""},
  };
  // Each case gets a fresh variable and a cleared actor, so neither marks nor records carry over
  // from the case before.
  for (const auto& c : cases) {
    TUInt16VarItem var(nullptr, true, nullptr);
    var.Address = 0x1234;
    var.Mark(vmReadRequested);
    actor->Clear();
    var.SendRequests(*actor, patterns);
    EXPECT_TRUE(var.Has(vmReadPending)) << c.what;
    EXPECT_FALSE(var.Has(vmReadRequested)) << c.what;
    // A read request of one variable makes exactly one record in the batch.
    ASSERT_EQ(actor->GetCount(), 1u) << c.what;
    actor->Reset();
    TGetBlockRecord sent;
    actor->GetData(sizeof sent, &sent);
    EXPECT_EQ(sent.Address, 0x1234u) << c.what;
    // The requested count is the UInt16's size of 2 bytes; the three-byte and empty answers differ
    // from it, which is why those cases leave the variable not valid.
    EXPECT_EQ(sent.Count, 2) << c.what;
    Answer(c.status, c.block);
    // The actor is rewound again because Answer wrote the record in place and TakeReplies reads
    // the batch from its start.
    actor->Reset();
    EXPECT_NO_THROW(var.TakeReplies(*actor, patterns)) << c.what;
    EXPECT_EQ(var.Valid(), c.valid) << c.what;
    EXPECT_EQ(var.GetValueText(), c.value) << c.what;
    // The pending mark is cleared whatever the answer was, failed answers included.
    EXPECT_FALSE(var.Has(vmReadPending)) << c.what;
  }
}

TEST_F(VarRequests, WritesCarryTheBytesOrTheBitMask) {
  TSInt32VarItem word(nullptr, true, nullptr);
  word.SetAddressText("0005:0004");
  word.DisplayMode = "DEC";
  word.SetValueText("-2");
  TBool16VarItem flag(nullptr, true, nullptr);
  flag.SetAddressText("0100.A");
  flag.SetValueText("TRUE");
  word.Mark(vmWriteRequested);
  flag.Mark(vmWriteRequested | vmReadRequested);
  actor->Clear();
  word.SendRequests(*actor, patterns);
  flag.SendRequests(*actor, patterns);
  ASSERT_EQ(actor->GetCount(), 3u) << "a block write, a set-bits write and the read after it";
  actor->Reset();
  TSetBlockRecord block;
  actor->GetData(sizeof block, &block);
  EXPECT_EQ(block.Header.Command, 0x31);
  // "0005:0004" is sent as address 0x050004, and "-2" as a signed 32-bit value goes out low byte
  // first as FE FF FF FF.
  EXPECT_EQ(block.Address, 0x050004u);
  EXPECT_EQ(std::string(block.Data.View()), std::string("\xFE\xFF\xFF\xFF", 4));
  actor->Next();
  TSetBitRecord bits;
  actor->GetData(sizeof bits, &bits);
  EXPECT_EQ(bits.Header.Command, 0x13);
  EXPECT_EQ(bits.Address, 0x0100u);
  // The ".A" in "0100.A" picks bit 10, so the mask is 1 << 10 = 0x0400, and TRUE sets that same
  // bit in the value.
  EXPECT_EQ(bits.Mask, 0x0400u);
  EXPECT_EQ(bits.Value, 0x0400u);
  actor->Next();
  EXPECT_EQ(actor->GetCommandByte(), 0x30);
  // Only requests were sent and no reply was taken, so the written word stays not valid.
  EXPECT_FALSE(word.Valid()) << "not valid until the drive has it";
  EXPECT_TRUE(flag.Has(vmWritePending | vmReadPending));
}

}  // namespace
}  // namespace tolvek::testing
