// The messages service against the simulated drive, with reader scripts of the test's own
// that hand over records they make up (or broken results): the start rules, the 0x04
// exchanges and the buffer description given to the script, decoding into the list without
// duplicates, reads that end in an error and the read after them, clearing, and the script
// variables through which scripts read and export.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "messages_test_drive.h"

namespace tolvek::testing {
namespace {

using MessagesService = MessagesDrive;

TEST_F(MessagesService, ReadDecodesWhatTheReaderHandsOver) {
  TDevice& device = Connect();
  TMessagesService& service = Messages(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  ASSERT_EQ(service.SourceCount(), 2);
  EXPECT_EQ(service.SourceAt(1).Caption(), "Flash");
  EXPECT_EQ(service.TreeItem().Caption(), "Messages");
  EXPECT_EQ(service.TreeItem().ImageIndex(), 58);
  EXPECT_TRUE(service.TreeItem().Shown());

  TServiceClient view;
  int updates = 0;
  view.OnUpdate = [&](TServiceClient&) { ++updates; };
  view.Connect(service.Provider());
  Read(service);
  EXPECT_EQ(Rows(service), kMadeUp);
  // The drive logged its power-on and the login: two records of 16 bytes in a ring of 1024.
  EXPECT_TRUE(log.Has("***INFO: reader Drive1 16 1024 982016 2")) << ::testing::PrintToString(log.Lines);
  EXPECT_EQ(service.Buffer().PtrToNextMsg, 32);
  EXPECT_EQ(service.NewPointer(), 32);
  ASSERT_TRUE(RunUntil([&] { return updates == 1; }));

  // The same records again add nothing; ReadMessages during a read does nothing.
  service.ReadMessages();
  const uint8_t state = service.ReadState();
  service.ReadMessages();
  EXPECT_EQ(service.ReadState(), state);
  ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
  EXPECT_EQ(Rows(service), kMadeUp);
  ASSERT_TRUE(RunUntil([&] { return updates == 2; }));

  service.ClearMessages();
  EXPECT_EQ(service.MessageCount(), 0);
  ASSERT_TRUE(RunUntil([&] { return updates == 3; }));
  EXPECT_EQ(Errors(), 0u) << ::testing::PrintToString(log.Lines);
}

TEST_F(MessagesService, BrokenReaderResultsEndTheReadAndTheNextReadWorks) {
  TDevice& device = Connect();
  TMessagesService& service = Messages(device);
  const struct {
    const char* what;
    const char* reader;
    const char* errorPiece;
    size_t kept;
  } cases[] = {
      {"result is no dictionary", "NoDictionary.sct", "Invalid class typecast", 0},
      {"the script raises", "Raises.sct", "the ring is unreadable", 0},
      {"a record without MsgValue", "NoMsgValue.sct", "MsgValue", 1},
  };
  for (const auto& c : cases) {
    service.ClearMessages();
    log.Lines.clear();
    Read(service, c.reader);
    EXPECT_EQ(service.MessageCount(), static_cast<int>(c.kept)) << c.what;
    bool named = false;
    for (const std::string& line : log.Lines) named |= line.find(c.errorPiece) != std::string::npos;
    EXPECT_TRUE(named) << c.what << ": " << ::testing::PrintToString(log.Lines);
    // The bracket was closed: the next read runs and refreshes the views.
    TServiceClient view;
    int updates = 0;
    view.OnUpdate = [&](TServiceClient&) { ++updates; };
    view.Connect(service.Provider());
    service.ClearMessages();
    Read(service);
    EXPECT_EQ(Rows(service), kMadeUp) << c.what;
    EXPECT_TRUE(RunUntil([&] { return updates == 2; })) << c.what;
  }
}

TEST_F(MessagesService, RefusedExchangeEndsTheReadQuietly) {
  // A drive whose RAM holds no message ring refuses 0x04 as an unknown command.
  TDevice& device = Connect("Drive", {"--address-width", "2", "--flash-base", "0x1000"});
  TMessagesService& service = Messages(device);
  ASSERT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
  TServiceClient view;
  int updates = 0;
  view.OnUpdate = [&](TServiceClient&) { ++updates; };
  view.Connect(service.Provider());
  Read(service);
  EXPECT_EQ(service.MessageCount(), 0);
  EXPECT_EQ(Errors(), 0u) << ::testing::PrintToString(log.Lines);
  // The bracket was closed: the views refresh, and a next read starts.
  EXPECT_TRUE(RunUntil([&] { return updates == 1; }));
  service.ReadMessages();
  EXPECT_EQ(service.ReadState(), TMessagesService::rsMsgSize);
  ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
}

TEST_F(MessagesService, ScriptsReadCountAndExport) {
  TDevice& device = Connect();
  TMessagesService& service = Messages(device);
  service.SetReaderScript("Reader.sct");
  EXPECT_EQ(service.GetServiceInfo("ReadMessages"), "1");
  EXPECT_EQ(service.GetServiceInfo("ReadMessages"), "0");  // one is running
  ASSERT_TRUE(RunUntil([&] { return service.GetServiceInfo("ReadState") == "0"; }));
  EXPECT_EQ(service.GetServiceInfo("MessageCount"), "3");
  EXPECT_EQ(service.GetServiceInfo("SourceCount"), "2");
  EXPECT_EQ(service.GetServiceInfo("ExportCsv:" + Root() + "all.csv"), "3");
  EXPECT_EQ(service.GetServiceInfo("ExportCsv:" + Root() + "drive.csv|source:drive from:0:00:01.5"), "1");
  EXPECT_EQ(ReadFile("drive.csv"), "Time,Source,Message\r\n000000:00:02.000,Drive,Login\r\n");
  EXPECT_EQ(ReadFile("all.csv").substr(0, 20), "Time,Source,Message\r");
  EXPECT_THROW(service.GetServiceInfo("ExportCsv:" + Root() + "x.csv|from:noon"), EError);
  EXPECT_EQ(service.GetServiceInfo("ClearMessages"), "1");
  EXPECT_EQ(service.GetServiceInfo("MessageCount"), "0");
}

TEST_F(MessagesService, IndexesOutsideTheListsAreRefused) {
  TDevice& device = Connect();
  TMessagesService& service = Messages(device);
  Read(service);
  const struct {
    std::function<void()> access;
    const char* error;
  } cases[] = {
      {[&] { service.MessageAt(3); }, "TMessagesService.MsgAtIndex: Index out of bound."},
      {[&] { service.MessageAt(-1); }, "TMessagesService.MsgAtIndex: Index out of bound."},
      {[&] { service.SourceAt(2); }, "TMessagesService.SourceAtIndex: Index out of bound."},
      {[&] { service.SourceAt(0).DefinitionAt(1); }, "TMessageSource.Messages: Index out of bound."},
  };
  for (const auto& c : cases) {
    try {
      c.access();
      ADD_FAILURE() << c.error;
    } catch (const EError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST_F(MessagesService, StartNeedsModulesAndUnitsButNoTalk) {
  const struct {
    const char* profile;
    uint8_t state;
    const char* line;
  } cases[] = {
      {"NoModules", ssError, "***ERROR: couldn't start messages service: module service not found"},
      {"NoUnits", ssError, "***ERROR: couldn't start messages service: unit service not found"},
      {"NoTalk", ssStarted, nullptr},
  };
  MakeDevices(DevicesSection(kMessagesProfiles));
  for (const auto& c : cases) {
    log.Lines.clear();
    devices = std::make_unique<TDeviceManager>(configuration);
    RegisterServices();
    TDevice& device = devices->CreateDevice("Box", c.profile);
    device.CreateServices();
    bool done = false;
    device.StartupServices([&](TDevice&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; })) << c.profile;
    TMessagesService& service = Messages(device);
    EXPECT_EQ(service.State(), c.state) << c.profile;
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line)) << ::testing::PrintToString(log.Lines);
    }
    // Without a Talk service a read does nothing at all.
    service.ReadMessages();
    EXPECT_EQ(service.ReadState(), TMessagesService::rsIdle) << c.profile;
    devices.reset();
  }
}

}  // namespace
}  // namespace tolvek::testing
