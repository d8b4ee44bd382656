// A logged-in simulated drive with the demo installation's parameter trees, for the tests of
// parameter configurations, compare and the view's client: the device with its Talk, module,
// status, unit and parameter services over the RS link, and helpers that run one parameter
// job or wait for a configuration's completion.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/simulated_drive.h"
#include "comm/service_client.h"
#include "devices/unit_manager.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kParameterProfiles = {
    {"Drive", "Online", {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService"}},
};

class ParameterDriveFixture : public SimulatedDrive {
protected:
  ~ParameterDriveFixture() override { Detach(); }

  void RegisterServices() override {
    RegisterDriveServices({"TalkService", "ModuleService", "StatusService", "UnitService"});
    devices->RegisterDeviceService("ParameterService", WithTalk<TParameterService>(talkClient));
  }

  // Starts the simulator with `args` and logs the drive in; the services are started.
  TParameterService& Login(std::vector<std::string> args = {}, bool transcript = false) {
    if (manager.ClassCount() == 0) manager.RegisterStandardClasses();
    InstallTrees();
    device = &Attach(kParameterProfiles, "Drive", std::move(args), transcript);
    auto& service = dynamic_cast<TParameterService&>(device->GetService("ParameterService"));
    EXPECT_EQ(service.State(), ssStarted) << ::testing::PrintToString(log.Lines);
    return service;
  }

  // Ends the device, the Talk server and the simulator, for a second Login.
  void Logout() { Detach(); }

  // Runs one job in a client's turn: `prepare` queues, then the job runs to its end.
  void Job(TParameterService& service, const std::function<void(TServiceClient&)>& prepare,
           void (TParameterService::*execute)(TServiceClient&)) {
    TServiceClient client;
    bool released = false;
    int step = 0;
    client.OnRequest = [&](TServiceClient& c) {
      if (step++ == 0) {
        prepare(c);
        c.Wait(TParameterService::kStartWait);
        (service.*execute)(c);
        return;
      }
      released = true;
      c.Release();
    };
    client.OnNotify = [](TServiceClient& c, TDeviceService*) { c.Continue(); };
    client.Connect(service.Provider());
    client.Request();
    ASSERT_TRUE(RunUntil([&] { return released; }));
  }

  // Writes `texts` ("SI" value texts by name) to the drive in one modify job.
  void Write(TParameterService& service, const std::vector<std::pair<std::string, std::string>>& texts) {
    Job(service, [&](TServiceClient& c) {
      service.PrepareModify(c);
      for (const auto& [name, text] : texts) {
        TParameter* node = service.FindParameter(name);
        ASSERT_NE(node, nullptr) << name;
        node->SetValueText(text, usSI);
        node->RequestModify(c);
      }
    }, &TParameterService::ExecuteModify);
  }

  // The drive's value of each node now, read afresh, as "SI" value texts.
  std::vector<std::string> ReadBack(TParameterService& service, const std::vector<std::string>& names) {
    Job(service, [&](TServiceClient& c) {
      service.PrepareUpdate(c);
      for (const std::string& name : names) {
        TParameter* node = service.FindParameter(name);
        node->Invalidate(c);
        node->RequestUpdate(c);
      }
    }, &TParameterService::ExecuteUpdate);
    std::vector<std::string> values;
    for (const std::string& name : names) {
      TParameter* node = service.FindParameter(name);
      values.push_back(node->IsValid() ? SiValueText(*node) : "***");
    }
    return values;
  }

  // GetData or SetData to its completion.
  void Run(const std::function<void(TParameterTreeData::TCompletion)>& start) {
    bool done = false;
    start([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }

  // The UPIDs of the parameter writes (0x89) the drive received, in order.
  std::vector<int> WrittenUpids() const {
    std::vector<int> upids;
    for (const std::vector<int>& frame : LinkFrames(*sim, "RX"))
      if (frame.size() >= 4 && frame[0] == 0x89 && frame[1] <= 2) upids.push_back(frame[2] | (frame[3] << 8));
    return upids;
  }

  TParameterManager manager;
  TDevice* device = nullptr;
};

}  // namespace tolvek::testing
