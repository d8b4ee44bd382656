// The simulated drive a feature suite's service tests talk to, in one shape for every suite: the
// installation's module trees and archives in the scratch installation, "tolvek-drivesim" on
// COM1 with the options a test gives, the Talk server with the RS link to it, a device manager
// whose "Devices" section is built from a table of profiles, and one started device. What
// differs from suite to suite is the profile table, the services registered (RegisterServices)
// and the simulator's options. Main thread only, like the services themselves; every helper
// that waits runs the main scheduler until its condition holds or a generous bound passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../services/services_fixture.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "drivesim_process.h"

namespace tolvek::testing {

// One device profile of a fixture's "Devices" section: its services in start order.
struct TProfileRow {
  std::string name;
  std::string deviceType;  // "Online" or "Offline"
  std::vector<std::string> services;
};

// Each service's profile as the demo configuration writes it: its key below "ServiceProfiles"
// and what the dictionary holds besides the name.
inline const std::map<std::string, std::pair<std::string, std::string>>& ServiceProfileTable() {
  static const std::map<std::string, std::pair<std::string, std::string>> table = {
      {"TalkService", {"Talk", ""}},
      {"ModuleService", {"Modules", ""}},
      {"StatusService", {"Status", ""}},
      {"UnitService", {"Units", ""}},
      {"DriveService", {"Drive", ""}},
      {"ParameterService", {"Parameters", "/Caption 'Parameters' /Visible #1 "}},
      {"VariableService", {"Variables", "/Caption 'Variables' /Visible #1 "}},
      {"OsciService", {"Oscilloscope", "/Caption 'Oscilloscope' /Visible #1 "}},
      {"MessagesService", {"Messages", "/Caption 'Messages' /Visible #1 "}},
      {"CurveService", {"Curves", "/Caption 'Curves' /Visible #1 "}},
      {"DataService", {"Data", "/Caption 'Objects' /Visible #1 "}},
      {"ProfileService", {"Profiles", ""}},
      {"AxoService", {"Axo", "/Caption 'Axo Controller' /Visible #0 "}},
  };
  return table;
}

// The text of a "Devices" section with `profiles` and the profile of every service they name.
inline std::string DevicesSection(const std::vector<TProfileRow>& profiles) {
  std::map<std::string, std::string> serviceProfiles;
  std::string text = "[D\n  /Profiles [D\n";
  for (const TProfileRow& profile : profiles) {
    text += "    /" + profile.name + " [D /DeviceType '" + profile.deviceType + "' /Services [A\n";
    for (const std::string& service : profile.services) {
      const auto& [key, rest] = ServiceProfileTable().at(service);
      text += "      [D /Name '" + service + "' /Profile 'Devices\\ServiceProfiles\\" + key + "' ]\n";
      serviceProfiles[key] = "/" + key + " [D /Name '" + service + "' " + rest + "]";
    }
    text += "    ] ]\n";
  }
  text += "  ]\n  /ServiceProfiles [D\n";
  for (const auto& [key, entry] : serviceProfiles) text += "    " + entry + "\n";
  return text + "  ]\n]";
}

// A service class made with `talk` and `extra` after the device and its profile.
template <class S, class... Extra>
TDeviceServiceClass WithTalk(TTalkClient& talk, Extra... extra) {
  return [&talk, extra...](TDevice& device, TSLDictionary* profile) {
    return std::make_unique<S>(device, profile, talk, extra...);
  };
}

// The payloads (command byte first) of the link frames in a direction of the simulator's
// transcript ("RX": what the drive received).
inline std::vector<std::vector<int>> LinkFrames(const TSimProcess& sim, const std::string& direction = "RX") {
  std::vector<int> bytes;
  std::istringstream words(sim.Line(direction));
  std::string word;
  while (words >> word) bytes.push_back(std::stoi(word, nullptr, 16));
  // A frame: 0xA5, payload length, checksum, payload.
  std::vector<std::vector<int>> frames;
  for (size_t i = 0; i + 3 <= bytes.size();) {
    if (bytes[i] != 0xA5) {
      ++i;
      continue;
    }
    const size_t length = static_cast<size_t>(bytes[i + 1]);
    if (i + 3 + length > bytes.size()) break;
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i + 3),
                        bytes.begin() + static_cast<std::ptrdiff_t>(i + 3 + length));
    i += 3 + length;
  }
  return frames;
}

class SimulatedDrive : public ServicesFixture {
protected:
  ~SimulatedDrive() override {
    Detach();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // Ends the device, the Talk server and the simulator, in that order: the services hold Talk
  // clients of the server, and the server's port holds the simulator's line. A fixture whose
  // members the services borrow (managers, script classes) calls it from its own destructor,
  // before those members go.
  void Detach() {
    devices.reset();
    server.reset();
    sim.reset();
  }

  // The module trees the build laid into the installation, copied into the scratch one.
  void InstallTrees() {
    std::filesystem::create_directories(Root() + "ParTrees");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOLVEK_BIN_DIR) + "/ParTrees"))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // The installation's archives of these file names, copied into the scratch installation.
  void InstallArchives(std::initializer_list<const char*> names) {
    std::filesystem::create_directories(Root() + "Archives");
    for (const char* name : names)
      std::filesystem::copy_file(std::string(TOLVEK_BIN_DIR) + "/Archives/" + name, Root() + "Archives/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // Starts the simulator with `options` and the device named `name` of `profile` on it, its
  // services made and started. The "Devices" section is written from `profiles` the first time
  // only: a later drive in the same test (a second login) finds the configuration as the first
  // one left it.
  TDevice& Attach(const std::vector<TProfileRow>& profiles, const std::string& profile,
                  std::vector<std::string> options = {}, bool transcript = false,
                  const std::string& name = "Drive1") {
    sim = std::make_unique<TSimProcess>(std::move(options), transcript);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    if (configured_) devices = std::make_unique<TDeviceManager>(configuration);
    else MakeDevices(DevicesSection(profiles));
    configured_ = true;
    RegisterServices();
    return StartDrive(name, profile);
  }

  // The device `name` of `profile` on COM1 (when it has a Talk service, through the server),
  // its services made and started.
  TDevice& StartDrive(const std::string& name, const std::string& profile) {
    TDevice& device = devices->CreateDevice(name, profile);
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    if (device.HasService("TalkService")) {
      auto& talk = dynamic_cast<TTalkService&>(device.GetService("TalkService"));
      talk.RequestNode = server->RequestQueue().Node()->Number();
      talk.ControlNode = server->ControlQueue().Node()->Number();
    }
    StartDevice(device);
    return device;
  }

  // The service classes of the fresh device manager, and whatever must know the manager before
  // its first device is made. A suite registers its own services after the base's.
  virtual void RegisterServices() = 0;

  // The services below the feature services, each made as the program makes it.
  void RegisterDriveServices(std::initializer_list<const char*> names) {
    const std::map<std::string, TDeviceServiceClass> table = {
        {"TalkService", DeviceServiceClass<TBasicTalkService>()},
        {"ModuleService", WithTalk<TModuleService>(talkClient)},
        {"StatusService", WithTalk<TStatusService>(talkClient)},
        {"UnitService", DeviceServiceClass<TUnitService>()},
    };
    for (const char* name : names) devices->RegisterDeviceService(name, table.at(name));
  }

  // Script classes that reach drives: bound to this fixture's devices, server and Talk client.
  template <class Scripts>
  void BindScripts(Scripts& scripts) {
    scripts.SetDeviceManager(devices.get());
    scripts.SetTalkServer(server.get());
    scripts.SetTalkClient(&talkClient);
  }

  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;

private:
  bool configured_ = false;  // the configuration's "Devices" section is written
};

}  // namespace tolvek::testing
