// Reading the simulated demo drive's message log end to end, with the installation's reader
// script and its BlockReader: the drive's own records with their texts, no duplicates on a
// second read, times on both sides of the drive clock's 32-bit wrap, and a ring that the drive
// keeps writing while it is read, whose overwritten records are skipped rather than shown
// half old, half new.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "messages/message_time.h"
#include "script/sl_scalar.h"
#include "script/tasks/script_task_interface.h"
#include "messages_test_drive.h"

namespace tolvek::testing {
namespace {

using MessagesEndToEnd = MessagesDrive;

// Sends one request the drive refuses: a flash word over the information block needs an erase.
void RefusedFlashWrite(TDevice& device, TTalkClient& client, const std::function<bool(std::function<bool()>)>& wait) {
  auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
  TTalkActor* actor = client.GetActor();
  actor->Clear();
  talk.Commands.WriteFlash.AddRequest(*actor, 0, 0x800000, 0xFFFF);
  actor->Execute();
  EXPECT_TRUE(wait([&] { return !actor->IsBusy(); }));
  client.ReturnActor(actor);
}

std::vector<std::string> Texts(const TMessagesService& service) {
  std::vector<std::string> texts;
  for (const TMessage& m : service.Messages().Items()) texts.push_back(m.SourceCaption + ": " + m.Text);
  return texts;
}

TEST_F(MessagesEndToEnd, ReadListsTheDrivesOwnRecordsOnce) {
  TDevice& device = ConnectDemo();
  TMessagesService& service = Messages(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  ASSERT_EQ(service.SourceCount(), 4);
  RefusedFlashWrite(device, talkClient, [&](std::function<bool()> c) { return RunUntil(c); });
  service.ReadMessages();
  ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
  EXPECT_EQ(Texts(service), (std::vector<std::string>{"Flash: Write refused at $0080:$0000, status 20",
                                                      "Drive: Login", "Drive: Power on"}))
      << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(service.Messages().At(2).TimeText, "000000:00:00.000");
  const std::vector<std::string> first = Texts(service);
  service.ReadMessages();
  ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
  EXPECT_EQ(Texts(service), first);
}

TEST_F(MessagesEndToEnd, TimesOnBothSidesOfTheClockWrap) {
  // The drive's clock wraps its 32 bits 1.5 s after power-on.
  const uint64_t start = (uint64_t{1} << 32) - 1500;
  TDevice& device = ConnectDemo({"--clock-start", std::to_string(start)});
  TMessagesService& service = Messages(device);
  const auto powerOn = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(powerOn + std::chrono::milliseconds(1800));
  RefusedFlashWrite(device, talkClient, [&](std::function<bool()> c) { return RunUntil(c); });
  service.ReadMessages();
  ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
  ASSERT_EQ(Texts(service), (std::vector<std::string>{"Flash: Write refused at $0080:$0000, status 20",
                                                      "Clock: Clock wrapped", "Drive: Login", "Drive: Power on"}));
  const TMessageList& list = service.Messages();
  EXPECT_EQ(list.At(3).TimeText, MessageTimeText(start));
  EXPECT_EQ(list.At(1).TimeText, "001193:02:47.296");
  EXPECT_LT(list.At(2).Milliseconds, uint64_t{1} << 32);
  EXPECT_GT(list.At(0).Milliseconds, uint64_t{1} << 32);
  EXPECT_LT(list.At(0).Milliseconds, (uint64_t{1} << 32) + 5000);
}

TEST_F(MessagesEndToEnd, RecordsOverwrittenDuringTheReadAreSkipped) {
  // A motor event every 2 ms: the ring is full within a fraction of a second and turns over
  // while the reader reads it.
  TDevice& device = ConnectDemo({"--motor-events", "2"});
  TMessagesService& service = Messages(device);
  const std::set<std::string> motorTexts = {"Motor: Overcurrent at 12500 mA", "Motor: Overtemperature at 90 degC",
                                            "Motor: Overcurrent at 14800 mA, Following error",
                                            "Motor: Following error"};
  // By then the power-on and login records are long overwritten.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int movedReads = 0;
  int64_t skippedTotal = 0;
  for (int read = 0; read < 20 && (movedReads < 3 || skippedTotal == 0); ++read) {
    service.ClearMessages();
    service.ReadMessages();
    ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
    const TMessageBufferInfo& buffer = service.Buffer();
    if (service.NewPointer() != buffer.PtrToNextMsg) ++movedReads;
    const int64_t skipped = SkippedRecords(buffer, service.NewPointer()).value_or(0);
    skippedTotal += skipped;
    if (buffer.NumberOfMsg < 64) continue;
    // Every record shown is whole: a known text, times not rising from the newest to the oldest.
    const TMessageList& list = service.Messages();
    EXPECT_EQ(static_cast<int64_t>(list.Count()), 64 - std::min<int64_t>(skipped, 64)) << "read " << read;
    for (size_t i = 0; i < list.Count(); ++i) {
      EXPECT_TRUE(motorTexts.count(list.At(i).SourceCaption + ": " + list.At(i).Text)) << list.At(i).Text;
      if (i > 0) {
        EXPECT_LE(list.At(i).Milliseconds, list.At(i - 1).Milliseconds) << "read " << read;
      }
    }
  }
  EXPECT_GE(movedReads, 3);
  EXPECT_GT(skippedTotal, 0);
}

TEST_F(MessagesEndToEnd, ScriptReadsAndExportsWithoutWindows) {
  TDevice& device = ConnectDemo();
  RefusedFlashWrite(device, talkClient, [&](std::function<bool()> c) { return RunUntil(c); });
  // What a script run with -NoForm writes to have the drive's log as a file.
  WriteFile("Export.sct", "[B Create:Device /d exch def 'Drive1' d.AssignDevice "
                          "'MessagesService' 'ReadMessages' d.GetServiceVar "
                          "[B 'MessagesService' 'ReadState' d.GetServiceVar '0' eq [B exitloop ] if 20 wait ] loop "
                          "'MessagesService' 'ExportCsv:" + Root() + "log.csv|source:flash' d.GetServiceVar ]");
  std::unique_ptr<TScriptTaskInterface> task = storage->CreateScriptTask();
  task->LoadFile("Export.sct");
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }));
  ASSERT_EQ(task->GetErrorText(), "");
  TRef<TSLObject> exported(task->PopResult());
  EXPECT_EQ(CastObj<TSLString>(exported.Get())->GetText(), "1");
  const std::string csv = ReadFile("log.csv");
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2).substr(16), ",Flash,\"Write refused at $0080:$0000, status 20\"\r\n");
  EXPECT_EQ(Messages(device).MessageCount(), 3);
}

}  // namespace
}  // namespace tolvek::testing
