// The loader service with its plug-ins and clients, against a stand-in drive: how data becomes
// blocks, what reaches the drive after gaps and odd counts, how a refused block ends a turn and
// what the dialog then says, and the client protocol's errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "loader/loader_client.h"
#include "loader/talk_command_plugin.h"
#include "loader_test_support.h"

namespace tolvek::testing {
namespace {

// A client that names its plug-in in its first callback and then plays one step per callback;
// the callback after the last step finishes.
class ScriptedClient {
public:
  using TStep = std::function<void(TLoaderClient& client)>;

  // The constructor connects and requests a turn at once. The callback lambda and the turn-end
  // handler both keep `this`, so the object must live until its turn has ended, or be destroyed on
  // purpose as the departed-client test does.
  ScriptedClient(TLoaderService& service, std::string plugin, std::vector<TStep> steps)
      : plugin_(std::move(plugin)), steps_(std::move(steps)) {
    client.Caption = "Test";
    client.OnTurnEnded = [this](TLoaderClient&, bool failed, const std::string& text) {
      ended = true;
      this->failed = failed;
      errorText = text;
    };
    client.Connect(service);
    client.Execute([this](TLoaderClient& c) {
      // The plug-in and action text are set only in the very first callback. An empty plug-in name
      // skips them, which the protocol cases use.
      if (next_ == 0 && !plugin_.empty()) {
        c.SetPlugin(plugin_);
        c.SetActionText("writing");
      }
      // Every callback plays exactly one step. The callback that finds no step left calls Finish,
      // so a script of n steps takes n + 1 callbacks.
      if (next_ < steps_.size()) steps_[next_++](c);
      else c.Finish();
    });
  }

  TLoaderClient client;
  bool ended = false;
  bool failed = false;
  std::string errorText;

private:
  std::string plugin_;
  std::vector<TStep> steps_;
  size_t next_ = 0;
};

// Bytes count up from `first` and wrap at 256, so a buffer's contents show which record they came
// from.
std::vector<uint8_t> Bytes(size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// SetData of `data` (kept alive by the test) at `address`.
ScriptedClient::TStep Data(uint32_t address, std::vector<uint8_t>& data, bool last = false) {
  // The vector is captured by reference and handed over as a raw pointer. It must outlive the
  // turn, and with ReadMemory it is where the read bytes land. Note that SetData takes the
  // last-data flag before the count.
  return [address, &data, last](TLoaderClient& c) {
    c.SetData(address, data.data(), last, static_cast<uint32_t>(data.size()));
  };
}

class LoaderServiceTest : public LoaderFixture {};

TEST_F(LoaderServiceTest, StartsWithItsPluginsAndShowsEachTurnInTheDialog) {
  // The service has started during the fixture's construction and offers the five named plug-ins.
  EXPECT_EQ(loader->State(), ssStarted);
  for (const char* name : {"WriteMemory", "WriteFlash", "WriteFlashEnc", "ReadMemory", "TalkCommand"})
    EXPECT_NE(loader->Plugin(name), nullptr) << name;
  std::vector<uint8_t> data = Bytes(4);
  ScriptedClient one(*loader, "WriteFlash", {Data(0x800000, data)});
  ASSERT_TRUE(ServeUntil([&] { return one.ended; }));
  EXPECT_FALSE(one.failed);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Caption, "Test");
  EXPECT_EQ(dialog->ActionText, "writing");
  // When a turn has ended, the button reads "Close" and the client is back to csConnected, ready
  // for another turn.
  EXPECT_EQ(dialog->ButtonCaption, "Close");
  EXPECT_EQ(one.client.State(), TLoaderClient::csConnected);
  // The button hides the dialog when no client is current.
  dialog->OnButton();
  EXPECT_FALSE(dialog->Visible);
}

struct BlockCase {
  const char* what;
  uint8_t dataWidth;
  const char* plugin;
  std::vector<std::pair<uint32_t, size_t>> records;  // address, count
  std::vector<std::pair<uint32_t, size_t>> batches;  // what the drive received: address, bytes
  bool failed;
};

TEST_F(LoaderServiceTest, DataBecomesBlocksOf512BytesAndGapsOrOddCountsEndABlock) {
  const BlockCase cases[] = {
      {"40 consecutive records of 16 bytes", 2, "WriteFlash", {}, {{0x800000, 512}, {0x800200, 128}}, false},
      {"a gap sends the partial block first", 2, "WriteFlash",
       {{0x800000, 100}, {0x800100, 100}}, {{0x800000, 100}, {0x800100, 100}}, false},
      {"one record larger than a block", 2, "WriteFlash", {{0x800000, 1100}},
       {{0x800000, 512}, {0x800200, 512}, {0x800400, 76}}, false},
      {"odd count to flash: padded with one erased byte, next record at its exact address", 2, "WriteFlash",
       {{0x800000, 3}, {0x800003, 5}}, {{0x800000, 4}, {0x800003, 6}}, false},
      {"odd count to memory is refused", 2, "WriteMemory", {{0x1000, 3}}, {}, true},
      {"odd count to encoded flash is refused", 2, "WriteFlashEnc", {{0x800000, 5}}, {}, true},
      {"odd count with a data width of 1 is a whole word", 1, "WriteMemory", {{0x1000, 3}, {0x1003, 1}},
       {{0x1000, 4}}, false},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    batches.clear();
    memory.clear();
    talk->Link.DataWidth = c.dataWidth;
    talk->Link.AddressStep = c.dataWidth;
    // Plug-ins take the widths when they are made: a restart of the service makes them anew.
    bool wait = false;
    loader->Stop(wait);
    loader->Start(wait);
    ASSERT_EQ(loader->State(), ssStarted);

    std::vector<std::vector<uint8_t>> data;
    std::vector<std::pair<uint32_t, size_t>> records = c.records;
    if (records.empty())
      for (uint32_t i = 0; i < 40; ++i) records.push_back({0x800000 + 16 * i, 16});
    // Each record's data starts at the low byte of its address, so overlapping or misplaced writes
    // show up in the memory comparison.
    for (const auto& [address, count] : records) data.push_back(Bytes(count, static_cast<uint8_t>(address)));
    std::vector<ScriptedClient::TStep> steps;
    for (size_t i = 0; i < records.size(); ++i) steps.push_back(Data(records[i].first, data[i]));
    ScriptedClient client(*loader, c.plugin, steps);
    ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
    EXPECT_EQ(client.failed, c.failed) << client.errorText;
    std::vector<std::pair<uint32_t, size_t>> seen;
    for (const TBatchSeen& batch : batches) seen.push_back({batch.Address, batch.Bytes});
    EXPECT_EQ(seen, c.batches);
    if (!c.failed) {
      for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(Memory(records[i].first, records[i].second), std::string(data[i].begin(), data[i].end())) << i;
    } else {
      // A refused odd count sends nothing to the drive. Its log line says the data does not end on
      // a data word.
      EXPECT_NE(dialog->Log.find("do not end on a data word"), std::string::npos) << dialog->Log;
    }
  }
}

TEST_F(LoaderServiceTest, ARefusedBlockEndsTheTurnAndTheLogNamesThePluginAndTheDrivesStatus) {
  refuse[0x800200] = 0x14;
  std::vector<uint8_t> data = Bytes(2048);
  std::vector<uint8_t> never = Bytes(16);
  ScriptedClient client(*loader, "WriteFlash", {Data(0x800000, data), Data(0x900000, never)});
  ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
  EXPECT_TRUE(client.failed);
  EXPECT_EQ(batches.size(), 2u) << "nothing is sent after the refused block";
  EXPECT_NE(dialog->Log.find("*** ERROR: plugin error ***\n"), std::string::npos) << dialog->Log;
  EXPECT_NE(dialog->Log.find("WriteFlash: the drive answered the block of 512 bytes at $800200 with status $14 "
                             "(flash not erased)"),
            std::string::npos)
      << dialog->Log;
  // The second step at $900000 is never played, so that byte stays erased.
  EXPECT_EQ(Memory(0x900000, 1), "\xFF");
  EXPECT_EQ(dialog->ButtonCaption, "Close");
}

TEST_F(LoaderServiceTest, TheLastBlockIsWrittenOnFinishAndItsRefusalStillFailsTheTurn) {
  std::vector<uint8_t> data = Bytes(100);
  {
    // 100 bytes fill less than one block, so they reach the drive only when the turn finishes. The
    // inner scope ends this client before the next one connects.
    ScriptedClient client(*loader, "WriteFlash", {Data(0x800000, data)});
    ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
    EXPECT_FALSE(client.failed);
    EXPECT_EQ(Memory(0x800000, 100), std::string(data.begin(), data.end()));
  }
  // Status $15 on the block sent at Finish must fail the turn. The turn's error text must include
  // "program running".
  refuse[0x810000] = 0x15;
  ScriptedClient client(*loader, "WriteFlash", {Data(0x810000, data)});
  ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
  EXPECT_TRUE(client.failed) << "a block refused after Finish must not pass as written";
  EXPECT_NE(client.errorText.find("program running"), std::string::npos) << client.errorText;
}

TEST_F(LoaderServiceTest, TheReaderPluginFillsTheClientsBuffers) {
  for (uint32_t i = 0; i < 700; ++i) memory[0x800000 + i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> first(600), second(100);
  ScriptedClient client(*loader, "ReadMemory", {Data(0x800000, first), Data(0x800258, second, true)});
  ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
  EXPECT_FALSE(client.failed);
  for (uint32_t i = 0; i < 600; ++i) ASSERT_EQ(first[i], static_cast<uint8_t>(i * 7)) << i;
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(second[i], static_cast<uint8_t>((600 + i) * 7)) << i;
}

TEST_F(LoaderServiceTest, TheTalkCommandPluginAnswersInItsRecord) {
  TTalkCommandRecord stop, erase, odd;
  erase.Type = tcEraseFlash;
  erase.Address = 0x810000;
  odd.Type = 42;
  refuse[0x810000] = 0x15;
  // Each command record goes out as SetData with address 0, count 1 and the last-data flag set.
  // The drive's status comes back into the record's Status field.
  auto command = [](TTalkCommandRecord& record) {
    return [&record](TLoaderClient& c) { c.SetData(0, &record, true, 1); };
  };
  ScriptedClient client(*loader, "TalkCommand", {command(stop), command(erase)});
  ASSERT_TRUE(ServeUntil([&] { return client.ended; }));
  EXPECT_FALSE(client.failed) << "a refused command is the client's to judge";
  EXPECT_EQ(stop.Status, 0);
  EXPECT_EQ(erase.Status, 0x15);
  // The erase at $810000 is refused by address and not collected, so only the command $21 of the
  // default record `stop` reaches `commandsSeen`.
  EXPECT_EQ(commandsSeen, std::vector<uint8_t>({0x21}));

  ScriptedClient unknown(*loader, "TalkCommand", {command(odd)});
  ASSERT_TRUE(ServeUntil([&] { return unknown.ended; }));
  // A record type the plug-in does not know fails the turn, unlike a status the drive refused.
  EXPECT_TRUE(unknown.failed);
  EXPECT_NE(dialog->Log.find("unknown command"), std::string::npos) << dialog->Log;
}

struct ProtocolCase {
  const char* what;
  const char* plugin;
  std::vector<ScriptedClient::TStep> steps;
  const char* logged;
};

TEST_F(LoaderServiceTest, ProtocolMisuseInACallbackEndsTheTurnWithItsText) {
  std::vector<uint8_t> data = Bytes(4);
  const auto setData = [&](TLoaderClient& c) { c.SetData(0x800000, data.data(), false, 4); };
  // Each case is a single misuse inside a callback. It must end the turn as failed and leave its
  // text in the dialog log. In the last case 4 bytes are still buffered below a block when another
  // plug-in is asked for.
  const ProtocolCase cases[] = {
      {"no command", "", {[](TLoaderClient&) {}}, "*** ERROR: missing client action ***"},
      {"data without a plug-in", "", {Data(0x800000, data)}, "*** ERROR: no plugin selected ***"},
      {"two commands", "WriteFlash",
       {[&](TLoaderClient& c) {
         setData(c);
         c.Finish();
       }},
       "TLoaderClient.Finish: only one command allowed in callback method"},
      {"SetData twice", "WriteFlash",
       {[&](TLoaderClient& c) {
         setData(c);
         setData(c);
       }},
       "TLoaderClient.SetData: only one command allowed in callback method"},
      {"unknown plug-in", "WriteEeprom", {setData}, "TLoaderService.SetCurrentPlugin: plugin WriteEeprom not found"},
      {"another plug-in while one holds data", "WriteFlash",
       {setData, [](TLoaderClient& c) { c.SetPlugin("ReadMemory"); }},
       "TLoaderService.SetCurrentPlugin: plugin TMemoryWriterPlugin contains unprocessed data"},
  };
  for (const ProtocolCase& c : cases) {
    ScriptedClient client(*loader, c.plugin, c.steps);
    ASSERT_TRUE(ServeUntil([&] { return client.ended; })) << c.what;
    EXPECT_TRUE(client.failed) << c.what;
    EXPECT_NE(dialog->Log.find(c.logged), std::string::npos) << c.what << "\n" << dialog->Log;
  }
}

TEST_F(LoaderServiceTest, ClientOperationsOutsideTheirPlaceRaise) {
  TLoaderClient client;
  // Misuse outside a turn raises EError at once, with the text checked exactly, instead of failing
  // a turn.
  const auto raises = [](const std::function<void()>& action, const std::string& text) {
    try {
      action();
      ADD_FAILURE() << "no failure, expected " << text;
    } catch (const EError& failure) {
      EXPECT_EQ(failure.Message(), text);
    }
  };
  raises([&] { client.Execute([](TLoaderClient&) {}); }, "TLoaderClient.Execute: not connected to loader service");
  client.Connect(*loader);
  raises([&] { client.Connect(*loader); }, "TLoaderClient.Connect: already connected");
  raises([&] { client.Finish(); }, "TLoaderClient.Finish: command is only allowed in callback method");
  raises([&] { client.SetActionText("x"); }, "TLoaderClient.SetActionText: not current client");
  raises([&] { client.SetProgress(5); }, "TLoaderClient.SetProgress: not current client");
  raises([&] { client.AddLogText("x"); }, "TLoaderClient.AddLogText: not current client");
  raises([&] { client.SetPlugin("WriteFlash"); }, "TLoaderClient.SetPlugin: not current client");
  // The turn is requested but not yet run. So a second Execute before that turn has ended is a
  // client state error.
  client.Execute([](TLoaderClient& c) { c.Abort(); });
  raises([&] { client.Execute([](TLoaderClient&) {}); }, "TLoaderService.ClientAction: client state error");
  // Disconnect only after the aborted turn has returned the client to csConnected.
  ASSERT_TRUE(ServeUntil([&] { return client.State() == TLoaderClient::csConnected; }));
  client.Disconnect();
  EXPECT_EQ(loader->ClientCount(), 0u);
}

TEST_F(LoaderServiceTest, TurnsAreTakenInOrderOfRequestAndTheDialogButtonAbortsTheCurrentOne) {
  std::vector<int> order;
  TLoaderClient first, second;
  first.Connect(*loader);
  second.Connect(*loader);
  int callbacks = 0;
  first.Execute([&](TLoaderClient& c) {
    ++callbacks;
    // Consecutive callbacks of `first` are recorded once, so `order` reads {1, 2} only if `second`
    // waits until `first` has ended.
    if (order.empty() || order.back() != 1) order.push_back(1);
    if (c.AbortRequested()) c.Abort();
    else {
      c.SetPlugin("TalkCommand");
      // The record is static so it outlives the callbacks that hand it to the plug-in with the
      // last-data flag clear.
      static TTalkCommandRecord record;
      c.SetData(0, &record, false, 1);
      if (callbacks == 3) dialog->OnButton();
    }
  });
  second.Execute([&](TLoaderClient& c) {
    order.push_back(2);
    c.Finish();
  });
  ASSERT_TRUE(ServeUntil([&] { return second.State() == TLoaderClient::csConnected && order.size() == 2; }));
  EXPECT_EQ(order, std::vector<int>({1, 2}));
  // The button is pressed in callback 3. AbortRequested is seen in callback 4, which aborts, and
  // only then does `second` get its turn.
  EXPECT_EQ(callbacks, 4) << "the abort is seen at the callback after the button";
}

TEST_F(LoaderServiceTest, AClientThatGoesAwayDuringItsTurnLeavesTheServiceFree) {
  std::vector<uint8_t> data = Bytes(4);
  for (const char* plugin : {"WriteFlash", "ReadMemory"}) {
    SCOPED_TRACE(plugin);
    batches.clear();
    auto big = std::make_unique<std::vector<uint8_t>>(Bytes(2048));
    auto gone = std::make_unique<ScriptedClient>(*loader, plugin, std::vector<ScriptedClient::TStep>{Data(0x800000, *big)});
    // Gone while its first block is on the way (the stand-in drive has not answered yet).
    ASSERT_TRUE(RunUntil([&] { return loader->Plugin(plugin)->IsBusy(); }));
    gone.reset();
    big.reset();
    ScriptedClient next(*loader, "WriteFlash", {Data(0x900000, data)});
    ASSERT_TRUE(ServeUntil([&] { return next.ended; }));
    EXPECT_FALSE(next.failed) << next.errorText;
    // The pending answer to the departed client's first block is served along with the next
    // client's batch. That makes two batches, the second at $900000.
    ASSERT_EQ(batches.size(), 2u) << "the departed client's other blocks are not sent";
    EXPECT_EQ(batches[1].Address, 0x900000u);
  }
}

}  // namespace
}  // namespace tolvek::testing
