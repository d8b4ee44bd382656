// Actors and the Talk client: one batch per execution, answers in record order, per-record
// failures, answers that do not belong to the batch, misuse errors, the pattern registry and
// the actor pool.
#include <gtest/gtest.h>

#include "comm/talk_actor.h"
#include "comm/talk_status.h"
#include "comm/talk_patterns.h"
#include "talk_test_support.h"

namespace tolvek::testing {
namespace {

// Tests a Talk actor, which collects request records, sends them as one batch on Execute, and
// holds the answers for reading record by record with Reset and Next. Requests are made with
// AddRequest, sent with Execute, and read back with Next, GetStatus, GetIndex and GetUserValue.
// ReturnActor hands the actor back to the client. The tests cover records that failed or were not
// filled, answers that fit no batch, calls made while busy or at the end, and a buffer that grows
// in fixed steps. A last test covers the client's pattern registry with its sequential ids and its
// pool of actors, which hands back the most recently returned actor first.
class TalkActorTest : public TTalkFixture {};

TEST_F(TalkActorTest, ThreeRecordsGoOutAsOneBatchAndComeBackInOrder) {
  TTalkActor* actor = client.GetActor();
  int doneCalls = 0;
  // OnDone must run once per execution, after the last answer, with the actor itself as argument.
  actor->OnDone = [&](TTalkActor& done) {
    EXPECT_EQ(&done, actor);
    ++doneCalls;
  };
  // Every command in the batch must carry this device number.
  link.DeviceNumber = 0x1C;
  commands.ReadMemory.AddRequest(*actor, 11, 0x10);
  commands.ReadMemory.AddRequest(*actor, 12, 0x12);
  commands.ReadMemory.AddRequest(*actor, 13, 0x14);
  // Each read request is sent under the id of the get-word pattern, so answers are checked against
  // it.
  const uint16_t id = TGetWordPattern::Class().Id;
  actor->Execute();
  // Execute only sends; the actor stays busy until the answer message is worked off by the loop.
  EXPECT_TRUE(actor->IsBusy());
  EXPECT_FALSE(actor->DoneSignal().Signalled());
  TMxMessage* request = TakeRequest();
  const auto sent = ReadBatch(request, false);
  ASSERT_EQ(sent.size(), 3u);
  for (const TBatchCommand& command : sent) {
    EXPECT_EQ(command.Id, id);
    EXPECT_EQ(command.Number, 0x1Cu);
  }
  // The third record's frame carries the command byte 0x10 and its address 0x14 from the
  // AddRequest call above.
  EXPECT_EQ(sent[2].Frame, (TBytes{0x10, 0x14, 0x00, 0x00}));
  // The middle one timed out: it keeps its request data, the third is read normally.
  Answer(request, {{id, 0, {0x10, 0x00, 0x01, 0x00}}, {id, kTalkTimeout, {}}, {id, 0, {0x10, 0x00, 0x03, 0x00}}});
  ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  EXPECT_TRUE(actor->DoneSignal().Signalled());
  EXPECT_EQ(doneCalls, 1);
  // After the answer the actor is in the answered state, not idle, so its records can be read.
  EXPECT_EQ(static_cast<TTalkActorImplementation*>(actor)->State(), TTalkActorImplementation::asAnswered);
  const uint8_t statuses[] = {0, kTalkTimeout, 0};
  const uint32_t values[] = {1, 0, 3};
  // The records are read in the order they were added: the index runs 0, 1, 2, and the user values
  // 11, 12, 13 come back with them.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(actor->GetIndex(), static_cast<uint32_t>(i));
    EXPECT_EQ(actor->GetStatus(), statuses[i]);
    EXPECT_EQ(actor->GetUserValue(), 11u + i);
    EXPECT_EQ(actor->GetCommandByte(), 0x10);
    EXPECT_EQ(actor->GetTalkService(), &link);
    EXPECT_EQ(commands.ReadMemory.GetValue(*actor), values[i]);
    actor->Next();
  }
  // After three Next calls the actor stands past the last record, so another Next is refused.
  ExpectError([&] { actor->Next(); }, "TTalkActorImplementation.Next: end of data set");
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, AnAnswerOfAnotherBatchIsReportedAndMarksTheRecords) {
  TTalkActor* actor = client.GetActor();
  commands.ReadMemory.AddRequest(*actor, 0, 0x10);
  commands.ReadMemory.AddRequest(*actor, 0, 0x12);
  actor->Execute();
  TMxMessage* request = TakeRequest();
  const uint16_t id = TGetWordPattern::Class().Id;
  // The second answer carries the id one above the get-word pattern's, so it does not match the
  // request it answers.
  Answer(request, {{id, 0, {0x10, 0x00, 0x01, 0x00}},
                   {static_cast<uint32_t>(id + 1), 0, {0x10, 0x00, 0x02, 0x00}}});
  ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  const auto reports = errors.Reports();
  // The mismatch is reported once through the error reports; it does not throw out of the loop.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("TServicePattern.GetResponseData: wrong pattern id"), std::string::npos);
  // The first record matched its request and keeps a good status.
  EXPECT_EQ(actor->GetStatus(), 0);
  actor->Next();
  // The record the answer did not fill does not pass for a success.
  EXPECT_EQ(actor->GetStatus(), kTalkAnswerRefused);
  // The actor goes on working.
  actor->Clear();
  commands.ReadMemory.AddRequest(*actor, 0, 0x10);
  ExecuteAndAnswer(*actor, {{id, 0, {0x10, 0x00, 0x05, 0x00}}});
  EXPECT_EQ(commands.ReadMemory.GetValue(*actor), 5u);
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, AnAnswerForALinkThatIsGoneIsRefusedNotRead) {
  // The device was logged out while its request was at the server.
  auto gone = std::make_unique<TTestLink>();
  // The test link copies the fixture link's request node and link data, so its request reaches the
  // same server.
  gone->RequestNode = link.RequestNode;
  gone->Link = link.Link;
  gone->Online = true;
  TTalkActor* actor = client.GetActor();
  gone->Commands.ReadMemory.AddRequest(*actor, 1, 0x10);
  actor->Execute();
  TMxMessage* request = TakeRequest();
  // The link is destroyed while its request is still unanswered.
  gone.reset();
  Answer(request, {{TGetWordPattern::Class().Id, 0, {0x10, 0x00, 0x01, 0x00}}});
  ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  // The answer arrives for a link that no longer exists, so the record is marked refused and its
  // data is not read.
  EXPECT_EQ(actor->GetStatus(), kTalkAnswerRefused);
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, AnAnswerWithoutABatchIsReported) {
  auto* actor = static_cast<TTalkActorImplementation*>(client.GetActor());
  // This message reaches the actor's node while no batch is out.
  TMxMessage* stray = NewMessage();
  stray->SetReceiver(actor->Node()->Number(), 0, 0);
  server.SendMessage(stray);
  ASSERT_TRUE(RunUntil([&] { return !errors.Reports().empty(); }));
  // The actor reports the stray message instead of taking it as an answer.
  EXPECT_NE(errors.Reports()[0].find("TTalkActorImplementation.Work: unexpected response"), std::string::npos);
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, MisuseErrors) {
  TTalkActor* actor = client.GetActor();
  const char* busy[] = {"TTalkActorImplementation.Clear: actor is busy", "TTalkActorImplementation.Reset: actor is busy",
                        "TTalkActorImplementation.Next: actor is busy", "TTalkActorImplementation.Execute: actor is busy",
                        "TTalkActorImplementation.PutData: actor is busy"};
  // At the end of the records (an empty actor is at its end).
  ExpectError([&] { actor->GetTalkService(); }, "TTalkActorImplementation.GetTalkService: tried to read at the end");
  // The status, user value and command byte getters fail with a plain index error on an empty
  // actor, while the other calls name themselves in their messages.
  ExpectError([&] { actor->GetStatus(); }, "Index Error");
  ExpectError([&] { actor->GetUserValue(); }, "Index Error");
  ExpectError([&] { actor->GetCommandByte(); }, "Index Error");
  char bytes[8] = {};
  ExpectError([&] { actor->GetData(4, bytes); }, "TTalkActorImplementation.GetData: no more entries");
  ExpectError([&] { actor->SetData(4, bytes); }, "TTalkActorImplementation.SetData: end of data set");
  ExpectError([&] { actor->Next(); }, "TTalkActorImplementation.Next: end of data set");
  // A record shorter than asked for.
  actor->PutData(4, bytes);
  ExpectError([&] { actor->GetData(8, bytes); }, "TTalkActorImplementation.GetData: record size is 4 bytes");
  ExpectError([&] { actor->SetData(8, bytes); }, "TTalkActorImplementation.SetData: record size is 4 bytes");
  actor->Clear();
  // While busy.
  commands.DeviceLogout.AddRequest(*actor, 0);
  actor->Execute();
  ExpectError([&] { actor->Clear(); }, busy[0]);
  ExpectError([&] { actor->Reset(); }, busy[1]);
  ExpectError([&] { actor->Next(); }, busy[2]);
  ExpectError([&] { actor->Execute(); }, busy[3]);
  ExpectError([&] { commands.DeviceLogout.AddRequest(*actor, 0); }, busy[4]);
  // Returning a busy actor fails with Clear's busy error, which shows that ReturnActor clears the
  // actor it takes back.
  ExpectError([&] { client.ReturnActor(actor); }, busy[0]);
  // The batch is answered so the actor can finish and go back to the pool.
  Answer(TakeRequest(), {{TSimplePattern::Class().Id, 0, {0x02, 0x00}}});
  ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, ABatchThatCannotBeSentLeavesTheActorUsable) {
  TTalkActor* actor = client.GetActor();
  // Sending to a node that does not exist makes Execute throw.
  link.RequestNode = 60000;  // nobody there
  commands.DeviceLogout.AddRequest(*actor, 0);
  EXPECT_THROW(actor->Execute(), EError);
  // A failed send leaves the actor idle, with its one record kept, so the same batch can be sent
  // again after the node is corrected.
  EXPECT_FALSE(actor->IsBusy());
  EXPECT_EQ(actor->GetCount(), 1u);
  link.RequestNode = server.Node()->Number();
  ExecuteAndAnswer(*actor, {{TSimplePattern::Class().Id, 0, {0x02, 0x00}}});
  EXPECT_EQ(actor->GetStatus(), 0);
  client.ReturnActor(actor);
}

TEST_F(TalkActorTest, BufferGrowsInStepsAndShrinksOnClear) {
  auto* actor = static_cast<TTalkActorImplementation*>(client.GetActor());
  // A fresh actor starts with exactly one capacity step.
  EXPECT_EQ(actor->Capacity(), TTalkActorImplementation::kCapacityStep);
  const std::string data(250, 'd');
  // One hundred records of 250 bytes each need more than one step, so the buffer must grow.
  for (int i = 0; i < 100; ++i) commands.WriteBlockMemory.AddRequest(*actor, i, 0x1000 + i, data);
  EXPECT_GT(actor->Capacity(), TTalkActorImplementation::kCapacityStep);
  // The buffer grows by whole steps only.
  EXPECT_EQ(actor->Capacity() % TTalkActorImplementation::kCapacityStep, 0u);
  // Reset returns to the first record without dropping any records, so all one hundred can be read
  // back in order.
  actor->Reset();
  for (int i = 0; i < 100; ++i) {
    // Next is skipped on the first pass because Reset already stands on record 0.
    if (i > 0) actor->Next();
    EXPECT_EQ(actor->GetUserValue(), static_cast<uint32_t>(i));
    EXPECT_EQ(commands.WriteBlockMemory.GetBlock(*actor), data);
  }
  // Clear drops all records and brings the capacity back to one step.
  actor->Clear();
  EXPECT_EQ(actor->Capacity(), TTalkActorImplementation::kCapacityStep);
  EXPECT_EQ(actor->GetCount(), 0u);
  client.ReturnActor(actor);
}

TEST(TalkClientTest, RegistryAndPool) {
  THeadlessMainLoop loop;
  TMxScheduler scheduler(&loop);
  TTalkClient client;
  client.RegisterStandardPatterns();
  // The standard set has 15 patterns with ids 1 to 15. The checks at 184 to 187 pin the first, the
  // fifth, the tenth and the last of them.
  EXPECT_EQ(client.PatternCount(), 15u);
  EXPECT_EQ(TLoginPattern::Class().Id, 1);
  EXPECT_EQ(TSetBlockPattern::Class().Id, 5);
  EXPECT_EQ(TCustomPattern::Class().Id, 10);
  EXPECT_EQ(TCopyBlockPattern::Class().Id, 15);
  EXPECT_EQ(&client.GetTalkPattern(12), &TGetStatusPattern::Class());
  ExpectError([&] { client.RegisterTalkPattern(TSetWordPattern::Class()); },
              "TTalkClient.RegisterTalkPattern: TSetWordPattern is already registerd");
  // Ids 0 and 16 lie on both sides of the registered range of 1 to 15, and both are rejected.
  ExpectError([&] { client.GetTalkPattern(16); }, "TTalkClient.GetTalkPattern: no pattern with id 16");
  ExpectError([&] { client.GetTalkPattern(0); }, "TTalkClient.GetTalkPattern: no pattern with id 0");
  // The extras fill the list to kMaxPatternClasses. Ids are handed out in order after the 15
  // standard ones, so the last extra gets id 256.
  std::vector<TTalkPatternClass> extra(TTalkClient::kMaxPatternClasses - 15, TTalkPatternClass{"TExtra", nullptr, nullptr});
  for (TTalkPatternClass& patternClass : extra) client.RegisterTalkPattern(patternClass);
  EXPECT_EQ(extra.back().Id, 256);
  TTalkPatternClass oneTooMany{"TOneTooMany", nullptr, nullptr};
  // Once the list is full, any further pattern is refused.
  ExpectError([&] { client.RegisterTalkPattern(oneTooMany); }, "TTalkClient.RegisterTalkPattern: pattern list is full");

  // The most recently returned actor comes back first, cleared.
  TTalkActor* first = client.GetActor();
  TTalkActor* second = client.GetActor();
  EXPECT_NE(first, second);
  char bytes[4] = {};
  // The first actor holds a record when it is returned, so the check at 208 shows that the pool
  // hands it back cleared.
  first->PutData(4, bytes);
  client.ReturnActor(second);
  client.ReturnActor(first);
  // The pool works last in, first out: the first actor was returned last, so it comes out first,
  // and the second follows.
  EXPECT_EQ(client.GetActor(), first);
  EXPECT_EQ(first->GetCount(), 0u);
  EXPECT_EQ(client.GetActor(), second);

  class TOtherActor : public TTalkActorImplementation {
    using TTalkActorImplementation::TTalkActorImplementation;
  };
  // This actor implements the whole interface but is not a TTalkActorImplementation.
  struct TForeign : TTalkActor {
    const char* ClassName() const override { return "TForeign"; }
    TTalkLink* GetTalkService() override { return nullptr; }
    void Clear() override {}
    void Execute() override {}
    void Reset() override {}
    void Next() override {}
    uint8_t GetStatus() override { return 0; }
    uint32_t GetUserValue() override { return 0; }
    uint8_t GetCommandByte() override { return 0; }
    bool IsBusy() const override { return false; }
    uint32_t GetIndex() const override { return 0; }
    uint32_t GetCount() const override { return 0; }
    void PutData(size_t, const void*) override {}
    void GetData(size_t, void*) override {}
    void SetData(size_t, const void*) override {}
    TMxSignal& DoneSignal() override { return signal; }
    TMxSignal signal;
  } foreign;
  // The pool accepts only actors of its own implementation class.
  ExpectError([&] { client.ReturnActor(&foreign); }, "wrong actor class type");
}

}  // namespace
}  // namespace tolvek::testing
