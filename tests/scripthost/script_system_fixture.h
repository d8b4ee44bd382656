// A system assembled on a simulated drive for script classes: the program's script classes
// announced and bound to the assembly's device manager, Talk server and Talk client; one
// context run as a script task again and again, so names defined by one run stay for the next.
// Device profiles: "Drive" (online, a Talk service), "Bare" (offline, no services).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/drivesim_process.h"
#include "../support/script_turn.h"
#include "../tasks/task_fixture.h"
#include "app/system_assembly.h"
#include "platform/user_interface.h"
#include "runtime/command_line.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

inline constexpr const char* kScriptSystemDevices = R"([D
  /Profiles [D
    /Drive [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ] ] ]
    /Bare [D /DeviceType 'Offline' ]
  ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] ]
])";

class ScriptSystemFixture : public TaskFixture {
protected:
  // What a suite's system differs in: the files it lays into the installation first, its
  // "Devices" section, and whether the storage manager goes after the devices (when their
  // services run scripts of their own while they stop) or before them (so that the script
  // objects it keeps let go of the devices first).
  virtual void Install() {}
  virtual std::string DevicesText() const { return kScriptSystemDevices; }
  virtual bool StorageOutlivesDevices() const { return false; }

  void SetUp() override {
    TaskFixture::SetUp();
    Install();
    sim = std::make_unique<testing::TSimProcess>(std::vector<std::string>{});
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    configuration.SetKey("COMMUNICATION", StrToObj("[D ]").Get());
    configuration.SetKey("Oscilloscope", StrToObj("[D ]").Get());
    configuration.SetKey("Devices", StrToObj(DevicesText()).Get());
    assembly = std::make_unique<TSystemAssembly>(ParseCommandLine({}, UserInterface()), configuration);
    AnnounceScriptClasses(*storage_, system);
    system.SetDeviceManager(&assembly->DeviceManager());
    system.SetTalkServer(&assembly->TalkServer());
    system.SetTalkClient(&assembly->TalkClient());
    context = storage_->CreateContext();
    task = std::make_unique<TScriptTask>(storage_.get());
    task->SetContext(context.Get());
  }

  void TearDown() override {
    // Script objects go before the devices and the Talk client they use.
    task.reset();
    context.Reset();
    if (!StorageOutlivesDevices()) storage_.reset();
    TRefObjManager::Instance().ReleasePool();
    assembly.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
    TaskFixture::TearDown();
  }

  // Runs `text` as a script task in the test's one context (names defined by earlier runs
  // stay): the operand stack it leaves, or "error: " and the runtime error's message.
  std::string Run(const std::string& text) {
    return testing::RunScriptTurn(*task, *context, Block(text).Get(),
                                  [this](const std::function<bool()>& done) { return RunUntil(done); });
  }

  std::unique_ptr<testing::TSimProcess> sim;
  TProgramRegistry configuration;
  std::unique_ptr<TSystemAssembly> assembly;
  TScriptHostSystem system;
  TRef<TSLContextImplementation> context;
  std::unique_ptr<TScriptTask> task;
};

}  // namespace tolvek
