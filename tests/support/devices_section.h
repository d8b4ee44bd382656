// The "Devices" section of a configuration written from a table of device profiles, each a
// list of services: the service profiles they name come from one table of how the demo
// configuration writes them. For tests and benchmarks that make a device manager of their own.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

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
      {"LoaderService", {"Loader", ""}},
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

}  // namespace tolvek::testing
