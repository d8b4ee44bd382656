// The program's script classes: the order they are announced in, and what a class answers
// before the system it reaches has been assembled.
#include "scripthost/script_class_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../tasks/task_fixture.h"
#include "script/classes/archive_manager_script_class.h"
#include "scripthost/device_script_class.h"
#include "scripthost/script_host_system.h"
#include "scripthost/talk_script_class.h"
#include "scripthost/timer_script_class.h"

namespace tolvek {
namespace {

// The system object is default-constructed and nothing in this file gives it a device manager or a
// Talk server, so every class bound to it stays in the "not assembled" state.
class ScriptClassTableTest : public TaskFixture {
protected:
  TScriptHostSystem system;
};

TEST_F(ScriptClassTableTest, ClassesAreAnnouncedInTableOrderOnce) {
  AnnounceScriptClasses(*storage_, system);
  for (const char* name : {"ArchiveManager", "BlockReader", "BlockWriter", "Comm", "Device", "LogFile",
                           "StorageObjectManager", "TalkInterface", "Timer", "DriveService", "EventDispatcher"})
    EXPECT_TRUE(storage_->IsScriptClassAnnounced(name)) << name;
  // Announcing the whole table a second time fails on its first entry. "ArchiveManager" is named
  // in the message, so that class heads the table.
  EXPECT_EQ(FailureOf([&] { AnnounceScriptClasses(*storage_, system); }),
            "TStorageManager.AnnounceScriptClass: class with name 'ArchiveManager' already announced");

  // A clash in the middle of the table stops the announcement there: the classes before it
  // are announced, those after it are not.
  TStorageManager other;
  // The lowercase name still clashes with "StorageObjectManager", so names are compared without
  // regard to case.
  other.AnnounceScriptClass("storageobjectmanager", std::make_shared<TArchiveManagerScriptClass>());
  EXPECT_EQ(FailureOf([&] { AnnounceScriptClasses(other, system); }),
            "TStorageManager.AnnounceScriptClass: class with name 'StorageObjectManager' already announced");
  // ArchiveManager, Device and LogFile come before StorageObjectManager in the table.
  // TalkInterface, Timer and EventDispatcher come after it.
  EXPECT_TRUE(other.IsScriptClassAnnounced("ArchiveManager"));
  EXPECT_TRUE(other.IsScriptClassAnnounced("Device"));
  EXPECT_TRUE(other.IsScriptClassAnnounced("LogFile"));
  EXPECT_FALSE(other.IsScriptClassAnnounced("TalkInterface"));
  EXPECT_FALSE(other.IsScriptClassAnnounced("Timer"));
  EXPECT_FALSE(other.IsScriptClassAnnounced("EventDispatcher"));
}

TEST_F(ScriptClassTableTest, ClassesUsedBeforeTheSystemIsAssembledSaySo) {
  AnnounceScriptClasses(*storage_, system);
  const char* notAssembled = "not available, the system is not assembled";
  const struct {
    const char* script;
    std::string error;
  } cases[] = {
      {"Create:Device /d exch def d.GetDeviceCount",
       std::string("error: TScriptHostSystem.DeviceManager: device manager ") + notAssembled},
      {"Create:Device /d exch def d.GetPortCount",
       std::string("error: TScriptHostSystem.TalkServer: Talk server ") + notAssembled},
      {"'Drive1' Create:TalkInterface",
       std::string("error: TScriptHostSystem.DeviceManager: device manager ") + notAssembled},
  };
  for (const auto& c : cases) EXPECT_EQ(RunContext(c.script), c.error) << c.script;
}

}  // namespace
}  // namespace tolvek
