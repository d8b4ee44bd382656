// The drive the messages tests read: the simulated drive with one module whose message
// sources are of the demo drive's kind, the Talk server on COM1, and a device with the
// messages service and the services it needs, plus reader scripts that hand over made-up or
// broken results. Shared by the service tests and the view tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/simulated_drive.h"
#include "messages/messages_manager.h"
#include "messages/messages_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kMessagesProfiles = {
    {"Drive", "Online", {"TalkService", "ModuleService", "UnitService", "MessagesService"}},
    {"NoTalk", "Offline", {"ModuleService", "UnitService", "MessagesService"}},
    {"NoUnits", "Offline", {"ModuleService", "MessagesService"}},
    {"NoModules", "Offline", {"MessagesService"}},
};

// The module of the test drive, with message sources of the demo drive's kind.
inline constexpr const char* kModule = R"([D /ModuleName 'QVLOG_TEST_V1S0' /ParameterArray [A ]
  /MessageSources [A
    [D /Name 'Drive' /Caption 'Drive' /SourceID 1 /MsgArr [A [D /MSGType 4 /RadioChildArray [A
      [R [D:Child /Caption '' /Value 0 ] [A 'Power on' 1 ] ] [R @Child [A 'Login' 16 ] ] ] ] ] ]
    [D /Name 'Flash' /Caption 'Flash' /SourceID 2 /MsgArr [A [D /MSGType 4 /RadioChildArray [A
      [R @Child [A 'Write refused at #1,1,HEX,0,0#:#0,1,HEX,0,0#, status #2,1,DEC,0,0#' 1 ] ] ] ] ] ]
  ]
])";

// A reader that reports the description it was given and hands over three made-up records.
inline constexpr const char* kReader = R"([B
  /p exch def
  'reader ' p /DeviceName get add ' ' add p /MsgSize get cvs add ' ' add p /BufferSize get cvs add
    ' ' add p /BufferStartAddr get cvs add ' ' add p /NumberOfMsg get cvs add log
  /MsgArray
    /ExtArray 0 carr /ID 1 /MsgValue 1 /TimeHigh 0 /TimeLow 1000 5 cdict
    /ExtArray 4096 128 20 0 4 carr /ID 2 /MsgValue 1 /TimeHigh 0 /TimeLow 1500 5 cdict
    /ExtArray 0 carr /ID 1 /MsgValue 16 /TimeHigh 0 /TimeLow 2000 5 cdict
    3 carr
  1 cdict
])";

class MessagesDrive : public SimulatedDrive {
protected:
  ~MessagesDrive() override { Detach(); }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService", "UnitService"});
    devices->RegisterDeviceService("MessagesService", WithTalk<TMessagesService>(talkClient, &manager));
    BindScripts(scripts);
  }

  // The simulated drive with one module, the Talk server on COM1, the module's tree file and
  // the readers in the scratch installation, and a started device of profile `profile`.
  TDevice& Connect(const std::string& profile = "Drive", std::vector<std::string> options = {}) {
    WriteFile("drive.stx", "[D /Name 'LOG DRIVE' /Modules [A [D /Name 'QVLOG' /SubName 'TEST' /Version 1 /SubVersion 0 ] ] ]");
    WriteFile("ParTrees/QVLOG_TEST_V1S0.IN2", kModule);
    WriteFile("Reader.sct", kReader);
    WriteFile("NoDictionary.sct", "[B pop 17 ]");
    WriteFile("Raises.sct", "[B pop 'the ring is unreadable' raisese ]");
    WriteFile("NoMsgValue.sct",
              "[B pop /MsgArray /ExtArray 0 carr /ID 1 /TimeHigh 0 /TimeLow 9 4 cdict "
              "/ExtArray 0 carr /ID 1 /MsgValue 16 /TimeHigh 0 /TimeLow 7 5 cdict 2 carr 1 cdict ]");
    options.insert(options.begin(), {"--drive", Root() + "drive.stx"});
    return Attach(kMessagesProfiles, profile, std::move(options));
  }

  // The demo drive with the installation's module files and reader script, and the script
  // classes the reader uses: a read end to end.
  TDevice& ConnectDemo(const std::vector<std::string>& options = {}) {
    InstallTrees();
    InstallArchives({"Messages.sla"});
    AnnounceScriptClasses(*storage, scripts);
    return Attach(kMessagesProfiles, "Drive", options);
  }

  TMessagesService& Messages(TDevice& device) { return dynamic_cast<TMessagesService&>(device.GetService("MessagesService")); }

  // Reads with `reader` and waits until the read is over.
  void Read(TMessagesService& service, const std::string& reader = "Reader.sct") {
    service.SetReaderScript(reader);
    service.ReadMessages();
    ASSERT_NE(service.ReadState(), TMessagesService::rsIdle);
    ASSERT_TRUE(RunUntil([&] { return service.ReadState() == TMessagesService::rsIdle; }));
  }

  std::vector<std::string> Rows(const TMessagesService& service) {
    std::vector<std::string> rows;
    for (const TMessage& m : service.Messages().Items()) rows.push_back(m.TimeText + " " + m.SourceCaption + ": " + m.Text);
    return rows;
  }

  size_t Errors() const {
    size_t count = 0;
    for (const std::string& line : log.Lines) count += line.rfind("***ERROR: ", 0) == 0;
    return count;
  }

  TMessagesManager manager;
  TScriptHostSystem scripts;
};

// What the made-up reader's records decode to, newest first.
inline const std::vector<std::string> kMadeUp = {
    "000000:00:02.000 Drive: Login",
    "000000:00:01.500 Flash: Write refused at $0080:$1000, status 20",
    "000000:00:01.000 Drive: Power on",
};

}  // namespace tolvek::testing
