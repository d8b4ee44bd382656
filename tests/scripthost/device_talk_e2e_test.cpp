// "Device" and "TalkInterface" end to end: scripts, run as script tasks on the headless main
// loop, create a device of the assembled system on the simulated drive, talk to the drive,
// and delete the device again; their misuse fails with its texts, and objects that outlive
// their device or their request fail cleanly instead of touching what is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "script_system_fixture.h"
#include "runtime/command_line.h"
#include "runtime/program_registry.h"
#include "app/system_assembly.h"
#include "comm/port_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device_manager.h"
#include "platform/user_interface.h"
#include "script/object_text.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"
#include "scripthost/talk_interface_factory.h"

namespace tolvek {
namespace {

// Creates "Drive1" on COM1 and keeps the object as d.
constexpr const char* kCreateDrive = "Create:Device /d exch def 'PortName' 'COM1' 1 'Drive1' 'Drive' d.CreateDevice";

using DeviceTalkEndToEnd = ScriptSystemFixture;

TEST_F(DeviceTalkEndToEnd, ScriptCreatesADeviceTalksToItsDriveAndDeletesIt) {
  // Of the two "PortName" pairs the one written first wins; the baud rate goes to that port.
  EXPECT_EQ(Run("Create:Device /d exch def "
                "'PortName' 'COM1' 'BaudRate' '115200' 'PortName' 'COM7' 3 'Drive1' 'Drive' d.CreateDevice "
                "'DeviceStatus' d.GetDeviceVar 'PortName' d.GetDeviceVar "
                "d.GetServiceCount 0 d.GetServiceNames 'TalkService' 'ServiceStatus' d.GetServiceVar "
                "d.GetDeviceCount 0 d.GetDeviceNames d.GetPortCount 0 d.GetPortNames 9 d.GetPortNames"),
            "'Started' 'COM1' 1 'TalkService' 'Started' 1 'Drive1' 10 'COM1' 'OTP2'");
  const auto& ports = assembly->PortDrivers();
  EXPECT_EQ(ports[0].second->BaudRate(), 115200u);
  EXPECT_EQ(ports[6].second->BaudRate(), TSystemAssembly::kDefaultRsBaudRate);

  // A write and a read back; a login text of 20 characters (the drive refuses more than 16);
  // a read outside the drive's memory ends with the drive's status, not with an error.
  EXPECT_EQ(Run("'Drive1' Create:TalkInterface /t exch def "
                "4096 4660 t.WriteMemory t.GetResult t.GetAddress t.GetData "
                "4098 t.ReadMemory 4096 t.ReadMemory t.GetResult t.GetAddress t.GetData "
                "'0123456789ABCDEFGHIJ' t.DeviceLogin t.GetResult "
                "16777215 t.ReadMemory t.GetResult t.GetAddress"),
            "0 4096 4660 0 4096 4660 0 18 16777215");

  // Another object assigned to the device; the first deletes it.
  EXPECT_EQ(Run("Create:Device /e exch def 'Drive1' e.AssignDevice d.DestroyDevice d.GetDeviceCount"), "0");
  EXPECT_EQ(Run("'DeviceStatus' d.GetDeviceVar"), "error: Device not assigend");
  EXPECT_EQ(Run("'DeviceStatus' e.GetDeviceVar"),
            "error: TDeviceScriptObject.GetDeviceVar: device 'Drive1' was deleted");
  EXPECT_EQ(Run("4096 t.ReadMemory"), "error: TalkInterface.ReadMemory: device 'Drive1' was deleted");
  // The object whose device is gone may make a new one.
  EXPECT_EQ(Run("'PortName' 'COM1' 1 'Drive2' 'Drive' e.CreateDevice 'DeviceStatus' e.GetDeviceVar"), "'Started'");
  EXPECT_EQ(Run("e.DestroyDevice e.GetDeviceCount"), "0");
}

TEST_F(DeviceTalkEndToEnd, MisuseFailsWithItsText) {
  const struct {
    const char* script;
    const char* result;
  } cases[] = {
      {"'Nope' Create:TalkInterface", "error: TDeviceManager.GetDevice: device with name 'Nope' not found"},
      {"Create:Device /e exch def 0 'Box' 'Bare' e.CreateDevice 'Box' Create:TalkInterface",
       "error: TDevice.GetService: service with name 'TalkService' not found"},
      {"Create:Device /e exch def 'DeviceStatus' e.GetDeviceVar", "error: Device not assigend"},
      {"Create:Device /e exch def 'TalkService' 'ServiceStatus' e.GetServiceVar", "error: Device not assigend"},
      {"Create:Device /e exch def e.GetServiceCount", "error: Device not assigend"},
      {"Create:Device /e exch def 0 e.GetServiceNames", "error: Device not assigend"},
      {"Create:Device /e exch def e.DestroyDevice", "error: Device not assigend"},
      {"Create:Device /e exch def 'Box' e.AssignDevice 'Nope' e.AssignDevice",
       "error: TDeviceManager.GetDevice: device with name 'Nope' not found"},
      {"Create:Device /e exch def 0 'Other' 'NoProfile' e.CreateDevice",
       "error: TDeviceManager.CreateDevice: profile with name 'NoProfile' doesn't exist"},
      {"Create:Device /e exch def 'Box' e.AssignDevice 0 'Other' 'Bare' e.CreateDevice",
       "error: Device already assigend"},
      {"Create:Device /e exch def 'Box' e.AssignDevice 1 e.GetServiceNames",
       "error: TDevice.ServiceAt: index (1) out of bounds"},
      {"Create:Device /e exch def 2 e.GetDeviceNames", "error: TDeviceManager.GetDeviceAtIndex: index out of bounds"},
      {"Create:Device /e exch def 10 e.GetPortNames",
       "error: TDeviceScriptObject.GetPortNames: index (10) out of bounds"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.result) << c.script;
}

TEST_F(DeviceTalkEndToEnd, ADeviceWhoseSetUpFailsStaysCreatedAndAssigned) {
  // The speed is read after the device was made: the failure leaves the device, not started,
  // and no operand of the call on the stack.
  EXPECT_EQ(Run("1 Create:Device /d exch def 'BaudRate' 'fast' 'PortName' 'COM1' 2 'Drive1' 'Drive' d.CreateDevice"),
            "error: 'fast' is not a valid integer value");
  EXPECT_EQ(Run("1 [B Create:Device /x exch def 'BaudRate' 'fast' 1 'Drive9' 'Drive' x.CreateDevice ] "
                "[B pop ] tryexcept"),
            "1");
  EXPECT_EQ(Run("d.GetDeviceCount 'DeviceStatus' d.GetDeviceVar 'BaudRate' d.GetDeviceVar"), "2 'Stopped' 'fast'");
  EXPECT_EQ(Run("d.DestroyDevice"), "error: TDevice.ShutDownServices: device not ready");
}

TEST_F(DeviceTalkEndToEnd, InterfacesOnOneDeviceWorkIndependentlyOneRequestEach) {
  ASSERT_EQ(Run(kCreateDrive), "");
  TTalkClient& client = assembly->TalkClient();
  TTalkInterfaceFactoryImplementation factory(system);
  TTalkInterfaceImplementation* a = factory.CreateInterface("Drive1");
  TTalkInterfaceImplementation* b = factory.CreateInterface("Drive1");
  std::vector<uint32_t> finished;
  const auto record = [&](uint32_t userValue, TTalkInterfaceImplementation&) { finished.push_back(userValue); };
  a->SetCompletion(record, 1);
  b->SetCompletion(record, 2);

  // Both pending at once, each with its own actor; a second request on one of them is refused.
  a->WriteMemory(0x100, 0x1111);
  b->WriteMemory(0x102, 0x2222);
  EXPECT_EQ(a->PendingKind(), TTalkInterfaceImplementation::pkWriteMemory);
  EXPECT_EQ(FailureOf([&] { a->ReadMemory(0x100); }), "TalkInterface.ReadMemory: interface not ready");
  EXPECT_EQ(FailureOf([&] { b->LoginDevice("x"); }), "TalkInterface.LoginDevice: interface not ready");
  ASSERT_TRUE(RunUntil([&] { return finished.size() == 2; }));
  EXPECT_EQ(a->GetResult(), 0u);
  EXPECT_EQ(b->GetResult(), 0u);

  a->ReadMemory(0x102);
  b->ReadMemory(0x100);
  ASSERT_TRUE(RunUntil([&] { return finished.size() == 4; }));
  EXPECT_EQ(a->GetData(), 0x2222u);
  EXPECT_EQ(b->GetData(), 0x1111u);
  EXPECT_EQ(a->GetAddress(), 0x102u);
  EXPECT_EQ(a->PendingKind(), TTalkInterfaceImplementation::pkNone);

  // Freed while its request is on the way: the answer finds no interface, and the actor goes
  // back to the pool only then.
  const size_t idle = client.IdleActorCount();
  a->ReadMemory(0x100);
  factory.FreeInterface(a);
  EXPECT_EQ(client.IdleActorCount(), idle);
  ASSERT_TRUE(RunUntil([&] { return client.IdleActorCount() == idle + 1; }));
  EXPECT_EQ(finished.size(), 4u);
  factory.FreeInterface(b);
  EXPECT_EQ(client.IdleActorCount(), idle + 2);
}

TEST_F(DeviceTalkEndToEnd, AScriptObjectGoneBeforeItsDeviceStartedIsNotContinued) {
  // A line nobody answers on keeps the start walk going until the login's answer time is over.
  const int silent = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(::grantpt(silent), 0);
  ASSERT_EQ(::unlockpt(silent), 0);
  ::setenv("TOLVEK_PORT_COM2", ::ptsname(silent), 1);
  assembly->TalkServer().SetAnswerTimeouts(500, 500);

  // The script is aborted while it waits for the walk, and its object goes with its context;
  // the walk's end finds nothing to continue.
  task->SetBlock(Block("Create:Device /d exch def 'PortName' 'COM2' 1 'Drive1' 'Drive' d.CreateDevice").Get());
  task->Start();
  ASSERT_TRUE(RunUntil([&] { return context->GetState() == csWait; }));
  task->Abort();
  ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); }));
  task.reset();
  context.Reset();
  TRefObjManager::Instance().ReleasePool();
  TDevice& device = assembly->DeviceManager().GetDevice("Drive1");
  EXPECT_EQ(device.DeviceState(), dsStarting);
  EXPECT_TRUE(RunUntil([&] { return device.DeviceState() != dsStarting; }));
  ::unsetenv("TOLVEK_PORT_COM2");
  ::close(silent);
}

}  // namespace
}  // namespace tolvek
