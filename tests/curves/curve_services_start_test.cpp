// The curve, data and profile services on a device that lacks a service they need: each
// writes its own start-failure line and ends in "Error", without the device's walk stopping.
#include <gtest/gtest.h>

#include "../services/services_fixture.h"
#include "curves/curve_service.h"
#include "curves/data_service.h"
#include "curves/profile_service.h"
#include "devices/module_service.h"

namespace tolvek::testing {
namespace {

class CurveServicesStart : public ServicesFixture {};

TEST_F(CurveServicesStart, AMissingServiceIsNamed) {
  MakeDevices(R"([D
    /Profiles [D
      /NoDrive [D /DeviceType 'Offline' /Services [A
        [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
        [D /Name 'CurveService' /Profile 'Devices\ServiceProfiles\Curves' ]
        [D /Name 'DataService' /Profile 'Devices\ServiceProfiles\Data' ]
        [D /Name 'ProfileService' /Profile 'Devices\ServiceProfiles\Profiles' ]
      ] ]
      /Nothing [D /DeviceType 'Offline' /Services [A
        [D /Name 'CurveService' /Profile 'Devices\ServiceProfiles\Curves' ]
        [D /Name 'DataService' /Profile 'Devices\ServiceProfiles\Data' ]
        [D /Name 'ProfileService' /Profile 'Devices\ServiceProfiles\Profiles' ]
      ] ]
    ]
    /ServiceProfiles [D /Modules [D /Name 'ModuleService' ] /Curves [D /Name 'CurveService' ]
      /Data [D /Name 'DataService' ] /Profiles [D /Name 'ProfileService' ] ]
  ])");
  devices->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
    return std::make_unique<TModuleService>(device, profile, talkClient);
  });
  devices->RegisterDeviceService("CurveService", DeviceServiceClass<TCurveService>());
  devices->RegisterDeviceService("DataService", DeviceServiceClass<TDataService>());
  devices->RegisterDeviceService("ProfileService", DeviceServiceClass<TProfileService>());
  struct Case {
    const char* profile;
    const char* missing;
  } cases[] = {{"NoDrive", "drive service"}, {"Nothing", "module service"}};
  for (const Case& c : cases) {
    log.Lines.clear();
    TDevice& device = devices->CreateDevice(std::string("Box ") + c.profile, c.profile);
    device.CreateServices();
    StartDevice(device);
    for (const char* service : {"CurveService", "DataService", "ProfileService"})
      EXPECT_EQ(device.GetService(service).State(), ssError) << c.profile << " " << service;
    for (const char* kind : {"curve", "data", "profile"}) {
      const std::string line = std::string("***ERROR: couldn't start ") + kind + " service: " + c.missing + " does not exist";
      EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), line), log.Lines.end())
          << line << ::testing::PrintToString(log.Lines);
    }
  }
}

}  // namespace
}  // namespace tolvek::testing
