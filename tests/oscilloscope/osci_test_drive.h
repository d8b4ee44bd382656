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

inline constexpr const char* kOsciDevices = R"([D
  /Profiles [D
    /Drive [D /DeviceType 'Online' /Services [A
      [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
      [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
      [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
      [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
      [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
      [D /Name 'VariableService' /Profile 'Devices\ServiceProfiles\Variables' ]
      [D /Name 'OsciService' /Profile 'Devices\ServiceProfiles\Oscilloscope' ]
    ] ]
  ]
  /ServiceProfiles [D
    /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ] /Status [D /Name 'StatusService' ]
    /Units [D /Name 'UnitService' ] /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
    /Variables [D /Name 'VariableService' /Caption 'Variables' /Visible #1 ]
    /Oscilloscope [D /Name 'OsciService' /Caption 'Oscilloscope' /Visible #1 ]
  ]
])";

// The demo drive's counter signal.
inline constexpr int64_t kCounterAddress = 0x052000;

class OsciEndToEnd : public VariableEndToEnd {
protected:
  ~OsciEndToEnd() override {
    devices.reset();
    server.reset();
    sim.reset();
  }

  TDevice& ConnectWith(const std::vector<std::string>& simArgs) {
    std::filesystem::create_directories(Root() + "ParTrees");
    const std::filesystem::path trees =
        std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / "ParTrees";
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    sim = std::make_unique<TSimProcess>(simArgs, true);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    MakeDevices(kOsciDevices);
    RegisterServices();
    devices->RegisterDeviceService("OsciService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TOsciService>(device, profile, talkClient, &manager);
    });
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server->RequestQueue().Node()->Number();
    talk.ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(device);
    return device;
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
