// The oscilloscope service against the simulated drive: a device with the demo drive's
// services and the oscilloscope service over the RS link, and helpers that run a recording to
// its end. The drive's counter signal (one count per millisecond, the recorder's base time)
// makes every recorded sample exactly checkable.
#pragma once

#include <string>
#include <vector>

#include "../variables/variable_test_drive.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_service.h"

namespace tolvek::testing {

inline const std::vector<TProfileRow> kOsciProfiles = {
    {"Drive", "Online",
     {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService", "VariableService",
      "OsciService"}},
};

// The demo drive's counter signal.
inline constexpr int64_t kCounterAddress = 0x052000;

class OsciEndToEnd : public VariableEndToEnd {
protected:
  ~OsciEndToEnd() override { Detach(); }

  void RegisterServices() override {
    VariableEndToEnd::RegisterServices();
    devices->RegisterDeviceService("OsciService", WithTalk<TOsciService>(talkClient, &manager));
  }

  // The demo drive started with `simArgs` and its transcript, and a started device with the
  // oscilloscope service.
  TDevice& ConnectWith(const std::vector<std::string>& simArgs) {
    InstallTrees();
    return Attach(kOsciProfiles, "Drive", simArgs, true);
  }

  TOsciService& Osci(TDevice& device) { return dynamic_cast<TOsciService&>(device.GetService("OsciService")); }

  // An oscilloscope recording the counter on channel 1 (SInt32), `n` samples `k` ms apart.
  TOsciClient& CounterScope(TOsciService& service, int64_t n, int k) {
    TOsciClient& scope = service.CreateOscilloscope("Counter", nullptr);
    TChannelSettings& ch = scope.UserSettings.Channels.at(0);
    ch.ChannelOn = true;
    ch.VarName = "Counter";
    ch.VarRamAddr = kCounterAddress;
    ch.VarSize = 4;
    ch.VarType = kVarTypeSInt32;
    scope.UserSettings.NrOfSamples = n;
    scope.UserSettings.RecTime = static_cast<double>(n - 1) * k * service.BaseTime();
    scope.OnRunEvent = [this](int code) { events.push_back(code); };
    scope.OnStatusText = [this](const std::string& text) { texts.push_back(text); };
    return scope;
  }

  // Starts a run and waits until it has ended (with or without data).
  void Record(TOsciClient& scope) {
    events.clear();
    texts.clear();
    scope.Start();
    ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back() != 0; })) << ::testing::PrintToString(texts);
  }

  std::vector<int64_t> Values(const TOsciClient& scope, int channel = 0) const {
    std::vector<int64_t> values;
    const TChanData& data = scope.Channels.at(static_cast<size_t>(channel));
    for (int32_t i = 0; i < data.Count(); ++i) values.push_back(data.Raw(i));
    return values;
  }

  TOsciManager manager;
  std::vector<int> events;
  std::vector<std::string> texts;
};

}  // namespace tolvek::testing
