// The curve, data and profile services on a device that lacks a service they need: each
// writes its own start-failure line and ends in "Error", without the device's walk stopping.
#include <gtest/gtest.h>

#include "../support/simulated_drive.h"
#include "curves/curve_service.h"
#include "curves/data_service.h"
#include "curves/profile_service.h"
#include "devices/module_service.h"

namespace tolvek::testing {
namespace {

// Only gives the shared services fixture a name for these tests.
class CurveServicesStart : public ServicesFixture {};

TEST_F(CurveServicesStart, AMissingServiceIsNamed) {
  // NoDrive has a module service but, as the expected lines show, no drive service. Nothing lacks
  // the module service as well, so its failure names that one.
  MakeDevices(DevicesSection({
      {"NoDrive", "Offline", {"ModuleService", "CurveService", "DataService", "ProfileService"}},
      {"Nothing", "Offline", {"CurveService", "DataService", "ProfileService"}},
  }));
  // Only the module service is built with the talk client; the other three use plain service
  // classes.
  devices->RegisterDeviceService("ModuleService", WithTalk<TModuleService>(talkClient));
  devices->RegisterDeviceService("CurveService", DeviceServiceClass<TCurveService>());
  devices->RegisterDeviceService("DataService", DeviceServiceClass<TDataService>());
  devices->RegisterDeviceService("ProfileService", DeviceServiceClass<TProfileService>());
  struct Case {
    const char* profile;
    const char* missing;
  } cases[] = {{"NoDrive", "drive service"}, {"Nothing", "module service"}};
  for (const Case& c : cases) {
    // The log is cleared for each device, so the lines searched below come from this device's
    // start only.
    log.Lines.clear();
    TDevice& device = devices->CreateDevice(std::string("Box ") + c.profile, c.profile);
    device.CreateServices();
    StartDevice(device);
    // All three services end in ssError, so one failed start does not keep the later services from
    // being started.
    for (const char* service : {"CurveService", "DataService", "ProfileService"})
      EXPECT_EQ(device.GetService(service).State(), ssError) << c.profile << " " << service;
    for (const char* kind : {"curve", "data", "profile"}) {
      // Each service kind must write its own line naming the service it is missing.
      const std::string line = std::string("***ERROR: couldn't start ") + kind + " service: " + c.missing + " does not exist";
      EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), line), log.Lines.end())
          << line << ::testing::PrintToString(log.Lines);
    }
  }
}

}  // namespace
}  // namespace tolvek::testing
