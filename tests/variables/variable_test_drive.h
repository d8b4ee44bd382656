// The variable service's tests against the simulated drive: a device with the demo drive's
// services (Talk, modules, status, units, parameters, variables) over the RS link, an offline
// desk device with modules and variables only, and helpers that run transfers and single Talk
// requests to their end and read the frames the drive received from its transcript.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/simulated_drive.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "scripthost/talk_interface.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kVariableProfiles = {
    {"Drive", "Online",
     {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "VariableService"}},
    {"Desk", "Offline", {"ModuleService", "VariableService"}},
};

// The Talk frames the drive received, each as its payload bytes (command first).
inline std::vector<std::vector<int>> ReceivedFrames(const TSimProcess& sim) { return LinkFrames(sim, "RX"); }

inline int CountCommand(const std::vector<std::vector<int>>& frames, int command) {
  int count = 0;
  for (const auto& frame : frames)
    if (!frame.empty() && frame[0] == command) ++count;
  return count;
}

class VariableEndToEnd : public SimulatedDrive {
protected:
  VariableEndToEnd() {
    parameterClasses.RegisterStandardClasses();
    variableClasses.RegisterStandardClasses();
  }
  ~VariableEndToEnd() override { Detach(); }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService", "StatusService", "UnitService"});
    devices->RegisterDeviceService("ParameterService", WithTalk<TParameterService>(talkClient));
    devices->RegisterDeviceService("VariableService", WithTalk<TVariableService>(talkClient));
  }

  // The demo drive with its transcript, and a started device of its full profile.
  TDevice& Connect() {
    InstallTrees();
    return Attach(kVariableProfiles, "Drive", {}, true);
  }

  // The desk device "Desk1" without a drive, its services started; beside the drive when one is
  // attached, else on a device manager of its own.
  TDevice& StartDesk() {
    if (!devices) {
      MakeDevices(DevicesSection(kVariableProfiles));
      RegisterServices();
    }
    TDevice& desk = devices->CreateDevice("Desk1", "Desk");
    desk.CreateServices();
    StartDevice(desk);
    return desk;
  }

  TVariableService& Variables(TDevice& device) {
    auto& service = dynamic_cast<TVariableService&>(device.GetService("VariableService"));
    EXPECT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
    // The sections from the trees are made by the service's first jobs.
    EXPECT_TRUE(RunUntil([&] { return service.FindDir("Monitor") && service.Provider().State() == TServiceProvider::psIdle; }));
    return service;
  }

  // Marks `vars` for reading (or writing) in one bracket and waits for the transfer's end.
  void Transfer(TVariableService& service, const std::vector<TVarItem*>& vars, bool write = false) {
    const uint64_t before = service.TransferCount();
    service.BeginUpdate();
    for (TVarItem* var : vars) write ? service.RequestWrite(*var) : service.RequestRead(*var);
    service.EndOfUpdate();
    ASSERT_TRUE(RunUntil([&] { return service.TransferCount() > before && !service.TransferRunning() && !service.TransferWanted(); }));
  }

  // One request of the Talk interface, to its end.
  void Talk(TTalkInterfaceImplementation& talk, const std::function<void()>& start) {
    bool done = false;
    talk.SetCompletion([&](uint32_t, TTalkInterfaceImplementation&) { done = true; }, 0);
    start();
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }

  void Wait(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  TParameterManager parameterClasses;
  TVariableManager variableClasses;
};

}  // namespace tolvek::testing
