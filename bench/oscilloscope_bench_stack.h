// What the oscilloscope benchmarks share: a device logged in to the simulated drive on COM1
// through the whole PC-side stack, with the services the oscilloscope service needs (Talk,
// modules, status, units, variables) and the oscilloscope service itself, and an oscilloscope
// that records the drive's counter signal on as many channels as asked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drive_bench_stack.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_service.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek::bench {

class TOsciStack {
public:
  // `simOptions` go to the simulated drive after its baud rate.
  TOsciStack(int baud, std::vector<std::string> simOptions)
      : drive_(WithBaud(baud, std::move(simOptions)), static_cast<uint32_t>(baud)) {
    // The demo installation beside the simulator: its parameter trees name the drive's modules.
    drive_.Install();
    drive_.AnswerQuestions(true);
    classes_.RegisterStandardClasses();
    TDeviceManager& devices = drive_.MakeDevices(
        "Drive", {"TalkService", "ModuleService", "StatusService", "UnitService", "VariableService", "OsciService"});
    devices.RegisterDeviceService("VariableService", drive_.WithClient<TVariableService>());
    devices.RegisterDeviceService("OsciService", drive_.WithClient<TOsciService>(&manager_));
    TDevice& device = drive_.CreateDevice("Drive", "Drive");
    Talk = drive_.Talk;
    const bool started = drive_.StartDevice(30000);
    Service = &dynamic_cast<TOsciService&>(device.GetService("OsciService"));
    if (!started || Service->State() != ssStarted) throw std::runtime_error("the oscilloscope service did not start");
    if (!Loop().RunUntil([&] { return Service->DriveReady(); }, 30000)) throw std::runtime_error("the drive is not ready");
  }
  ~TOsciStack() { drive_.Close(); }
  TOsciStack(const TOsciStack&) = delete;
  TOsciStack& operator=(const TOsciStack&) = delete;

  // The counter on channels 0 .. channels-1 (4 bytes each, or 2 for the low word), `n` samples
  // one base time apart, no trigger.
  TOsciClient& CounterScope(int channels, int64_t n, int32_t size) {
    TOsciClient& scope = Service->CreateOscilloscope("Bench", nullptr);
    for (int c = 0; c < channels; ++c) {
      TChannelSettings& ch = scope.UserSettings.Channels.at(static_cast<size_t>(c));
      ch.ChannelOn = true;
      ch.VarName = "Counter";
      ch.VarRamAddr = 0x052000;
      ch.VarSize = size;
      ch.VarType = size == 4 ? 3 : 2;
      scope.DisplaySettings.Axis(c).Visible = true;
    }
    scope.UserSettings.NrOfSamples = n;
    scope.UserSettings.RecTime = static_cast<double>(n - 1) * Service->BaseTime();
    return scope;
  }

  TOsciService* Service = nullptr;
  TBasicTalkService* Talk = nullptr;
  THeadlessMainLoop& Loop() { return drive_.Loop; }

private:
  static std::vector<std::string> WithBaud(int baud, std::vector<std::string> options) {
    options.insert(options.begin(), {"--baud", std::to_string(baud)});
    return options;
  }

  TBenchDrive drive_;
  TVariableManager classes_;
  TOsciManager manager_;
};

}  // namespace tolvek::bench
