// The simulated drive a feature suite's service tests talk to, in one shape for every suite: the
// installation's module trees and archives in the scratch installation, "tolvek-drivesim" on
// COM1 with the options a test gives, the Talk server with the RS link to it, a device manager
// whose "Devices" section is built from a table of profiles, and one started device. What
// differs from suite to suite is the profile table, the services registered (RegisterServices)
// and the simulator's options. Main thread only, like the services themselves; every helper
// that waits runs the main scheduler until its condition holds or a generous bound passes.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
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
#include "devices_section.h"
#include "drivesim_process.h"

namespace tolvek::testing {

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
  while (words >> word) {
    int byte = 0;
    std::from_chars(word.data(), word.data() + word.size(), byte, 16);
    bytes.push_back(byte);
  }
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
  // services made and started.
  TDevice& Attach(const std::vector<TProfileRow>& profiles, const std::string& profile,
                  std::vector<std::string> options = {}, bool transcript = false,
                  const std::string& name = "Drive1") {
    StartSimulator(std::move(options), transcript);
    TDevice& device = MakeDrive(profiles, profile, name);
    StartDevice(device);
    return device;
  }

  // The simulator with `options` (and, with `transcript`, its record of the line) on COM1, and
  // the Talk server with the RS link to it.
  void StartSimulator(std::vector<std::string> options, bool transcript = false) {
    sim = std::make_unique<TSimProcess>(std::move(options), transcript);
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
  }

  // A fresh device manager with the services registered, and the device `name` of `profile` on
  // COM1 (when it has a Talk service, through the server), its services made but not started.
  // The "Devices" section is written from `profiles` the first time only: a later drive in the
  // same test (a second login) finds the configuration as the first one left it.
  TDevice& MakeDrive(const std::vector<TProfileRow>& profiles, const std::string& profile,
                     const std::string& name = "Drive1") {
    if (configured_) devices = std::make_unique<TDeviceManager>(configuration);
    else MakeDevices(DevicesSection(profiles));
    configured_ = true;
    RegisterServices();
    TDevice& device = devices->CreateDevice(name, profile);
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    if (device.HasService("TalkService")) {
      auto& talk = dynamic_cast<TTalkService&>(device.GetService("TalkService"));
      talk.RequestNode = server->RequestQueue().Node()->Number();
      talk.ControlNode = server->ControlQueue().Node()->Number();
    }
    return device;
  }

  // The service classes of a fresh device manager (the devices layer's through
  // RegisterDriveServices, the suite's own beside them), and whatever must know the manager
  // before its first device is made.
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
