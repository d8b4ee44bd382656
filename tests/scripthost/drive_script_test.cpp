// "DriveService" before and without its service: every method but "Connect" and "Disconnect"
// says it is not connected, and a failing "Connect" reaches the script as a catchable error.
// (The lists of a real drive are run by the demo script Drive.sct in the e2e tests.)
#include <gtest/gtest.h>

#include "script_system_fixture.h"

namespace tolvek {
namespace {

using DriveScriptTest = ScriptSystemFixture;

TEST_F(DriveScriptTest, MethodsBeforeConnectAndFailedConnects) {
  ASSERT_EQ(Run("Create:Device /d exch def 'PortName' 'COM1' 1 'Drive1' 'Drive' d.CreateDevice "
                "Create:DriveService /s exch def"),
            "");
  const struct {
    const char* what;
    const char* script;
    const char* result;
  } cases[] = {
      {"a count", "s.PortCount", "error: PortCount: not connected"},
      {"a lookup keeps its operand", "'X4' s.IndexOfPortName", "error: IndexOfPortName: not connected"},
      {"a unit lookup", "'QLM1' 'Position' s.DeviceUnit", "error: DeviceUnit: not connected"},
      {"an unknown device", "'Nope' s.Connect", "error: TDeviceManager.GetDevice: device with name 'Nope' not found"},
      {"a device without the service", "'Drive1' s.Connect",
       "error: TDevice.GetService: service with name 'DriveService' not found"},
      {"the error is catchable", "1 [B 'Nope' s.Connect ] [B pop 'caught' ] tryexcept", "1 'caught'"},
      {"a failed connect leaves the object unconnected", "[B 'Nope' s.Connect ] [B pop ] tryexcept s.PortCount",
       "error: PortCount: not connected"},
      {"disconnect without connect", "s.Disconnect s.MotorCount", "error: MotorCount: not connected"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.result) << c.what;
}

}  // namespace
}  // namespace tolvek
