// "ParameterService" and "UnitService" on a device logged in to the simulated drive with the
// demo installation's parameter trees: the object's states and the texts of misuse, a read, a
// write and a refused write in one script, a job that sends nothing (the service continues
// instead of notifying), and the unit conversions a script reads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/devices_section.h"
#include "parameters/parameter_service.h"
#include "script_system_fixture.h"

namespace tolvek {
namespace {

// Scripts run against a device logged in to the simulated drive, using copies of the
// installation's parameter trees.
class ParameterScriptTest : public ScriptSystemFixture {
protected:
  // The demo installation's trees, found from the source tree.
  void Install() override {
    // Three levels up from the test data directory, then install/ParTrees. The files are copied
    // into the scratch root, so the tests never touch the installed trees.
    const std::filesystem::path trees = std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / "ParTrees";
    std::filesystem::create_directories(Root() + "ParTrees");
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), Root() + "ParTrees/" + entry.path().filename().string());
  }

  // A single Drive device, Online, with the five services these scripts use.
  std::string DevicesText() const override {
    return testing::DevicesSection(
        {{"Drive", "Online", {"TalkService", "ModuleService", "StatusService", "UnitService", "ParameterService"}}});
  }

  // The parameter service's own start script goes with the devices, before the storage manager.
  bool StorageOutlivesDevices() const override { return true; }

  // Creates device Drive1 on port COM1 and asserts that its DeviceStatus is 'Started'. Every test
  // calls this first, so its services exist before any script connects.
  void LogIn() {
    ASSERT_EQ(Run("Create:Device /d exch def 'PortName' 'COM1' 1 'Drive1' 'Drive' d.CreateDevice "
                  "'DeviceStatus' d.GetDeviceVar"),
              "'Started'");
  }

  // Reaches the C++ service behind Drive1 so a test can check state that scripts cannot read. A
  // reference dynamic_cast throws std::bad_cast if the service has another type.
  TParameterService& Service() {
    return dynamic_cast<TParameterService&>(assembly->DeviceManager().GetDevice("Drive1").GetService("ParameterService"));
  }

  struct TCase {
    const char* what;
    const char* script;
    const char* result;
  };
  // Each case runs in the same script system, so objects such as p and the connection made by one
  // case carry on into the next.
  void RunCases(std::initializer_list<TCase> cases) {
    for (const TCase& c : cases) EXPECT_EQ(Run(c.script), c.result) << c.what;
  }
};

TEST_F(ParameterScriptTest, StatesSelectionsAndConnectFailures) {
  LogIn();
  ASSERT_EQ(Run("Create:ParameterService /p exch def"), "");
  // Order matters: the cases before 'connect' see an unconnected p. The one that catches a failed
  // Connect shows p still unconnected afterwards. Later cases rely on p being connected and on the
  // selection and job state the earlier cases left.
  RunCases({
      {"a job before connect", "p.PrepareModify", "error: PrepareModify isn't allowed in this state"},
      {"an update before connect", "p.PrepareUpdate", "error: PrepareUpdate isn't allowed in this state"},
      {"a value before connect", "'RecSampleTime' p.GetParameterValue", "error: GetParameterValue: not connected"},
      {"nothing to read from before connect", "'RecSampleTime' p.GetIntValue", "error: GetIntValue: not connected"},
      {"an unknown device", "'Nope' p.Connect", "error: TDeviceManager.GetDevice: device with name 'Nope' not found"},
      {"the failure is catchable and leaves the object unconnected",
       "[B 'Nope' p.Connect ] [B pop ] tryexcept 'RecSampleTime' p.GetIntValue", "error: GetIntValue: not connected"},
      {"connect", "'Drive1' p.Connect", ""},
      {"connect again disconnects first", "'Drive1' p.Connect 'RecSampleTime' p.GetIntValue", "2"},
      {"an unknown name", "'NoSuchParameter' p.GetParameterValue",
       "error: select parameter before using GetParameterValue"},
      {"an unknown name, raw", "'NoSuchParameter' p.GetIntValue", "error: select parameter before using GetIntValue"},
      {"a selection of an unknown name is no error", "'NoSuchParameter' p.SelectParameter", ""},
      {"a value outside a modify job", "'MotorPolePitch' '45' p.SetParameterValue",
       "error: SetParameterValue isn't allowed in this state"},
      {"a read outside an update job", "'MotorPolePitch' p.UpdateParameter",
       "error: UpdateParameter isn't allowed in this state"},
      {"execute without prepare", "p.ExecuteUpdate", "error: ExecuteUpdate isn't allowed in this state"},
      {"discard without prepare", "p.DiscardModify", "error: DiscardModify isn't allowed in this state"},
      {"the other job's execute", "p.PrepareUpdate [B p.ExecuteModify ] [B /Msg get ] tryexcept p.DiscardUpdate",
       "'ExecuteModify isn@'t allowed in this state'"},
      {"a value not read yet", "'MotorPolePitch' p.GetIntValue", "error: Parameter not valid"},
      {"no effect", "p.GetROMValue", ""},
      {"disconnect forgets the service", "p.Disconnect 'RecSampleTime' p.GetIntValue",
       "error: GetIntValue: not connected"},
  });
}

TEST_F(ParameterScriptTest, ReadWriteRefuseAndJobsThatSendNothing) {
  LogIn();
  // The cases share p and the drive. The read gives raw 30000, the write of '45' reads back as
  // '45', and the refused '1000' leaves the raw value at 45000. Each job is prepared and then
  // executed or discarded.
  RunCases({
      {"a preloaded value in the current (metric) system, and raw",
       "Create:ParameterService /p exch def 'Drive1' p.Connect "
       "'RecSampleTime' p.GetParameterValue 'RecSampleTime' p.GetIntValue",
       "'0.1' 2"},
      {"a read", "p.PrepareUpdate 'MotorPolePitch' p.UpdateParameter p.ExecuteUpdate 'MotorPolePitch' p.GetIntValue",
       "30000"},
      {"a write, read back from the drive",
       "p.PrepareModify 'MotorPolePitch' '45' p.SetParameterValue p.ExecuteModify "
       "p.PrepareUpdate 'MotorPolePitch' p.UpdateParameter p.ExecuteUpdate 'MotorPolePitch' p.GetParameterValue",
       "'45'"},
      {"a value too big is a catchable error; the turn goes back with the discard",
       "p.PrepareModify [B 'MotorPolePitch' '1000' p.SetParameterValue ] [B /Msg get ] tryexcept p.DiscardModify "
       "'MotorPolePitch' p.GetIntValue",
       "'Value is too big. The maximum is 200 mm' 45000"},
      // Both end by the service continuing the client, not by a notification.
      {"an update of a valid value sends nothing", "p.PrepareUpdate 'MotorPolePitch' p.UpdateParameter p.ExecuteUpdate",
       ""},
      {"an empty modify", "p.PrepareModify p.ExecuteModify", ""},
      {"the turn was given back each time", "p.PrepareUpdate p.DiscardUpdate p.PrepareModify p.DiscardModify", ""},
  });
  // After all those jobs the service is idle and has no current client, so every job gave its turn
  // back.
  EXPECT_EQ(Service().JobState(), TParameterService::jsIdle);
  EXPECT_EQ(Service().Provider().CurrentClient(), nullptr);
  // The choice of the custom motor written by a script shows its directory.
  TParameter* custom = Service().FindParameter("MotorCustom");
  ASSERT_NE(custom, nullptr);
  EXPECT_FALSE(custom->Has(pmVisible));
  EXPECT_EQ(Run("p.PrepareModify 'MotorTypeCustom' 'On' p.SetParameterValue p.ExecuteModify "
                "'MotorType' p.GetIntValue"),
            "2");
  EXPECT_TRUE(custom->Has(pmVisible));
}

// The cases share u. Unit 30 is 'SampleTime'. Metric 30 scales by 0.05 with offset 0.0, SI 1 by
// 0.000001, and English 30 by 1.0, raw. GetBaseUnit and GetSize of a known unit push nothing.
// Unknown units and systems fail with their texts.
TEST_F(ParameterScriptTest, UnitConversions) {
  LogIn();
  ASSERT_EQ(Run("Create:UnitService /u exch def"), "");
  RunCases({
      {"before connect", "30 u.GetCaption", "error: GetCaption: not connected"},
      {"a method without effect before connect", "u.SetOffset", "error: SetOffset: not connected"},
      {"connect", "'Drive1' u.Connect", ""},
      {"the unit name", "30 u.GetCaption", "'SampleTime'"},
      {"a metric scale and offset", "'Metric' 30 u.GetScale 'Metric' 30 u.GetOffset", "0.05 0.0"},
      {"SI", "'SI' 1 u.GetScale", "0.000001"},
      {"English is raw", "'English' 30 u.GetScale 'English' 30 u.GetOffset", "1.0 0.0"},
      {"an unknown unit", "99 u.GetCaption", "error: unit with UUID 99 not found"},
      {"an unknown unit, looked up only", "99 u.GetSize", "error: unit with UUID 99 not found"},
      {"a known unit, looked up only", "30 u.GetBaseUnit 30 u.GetSize", ""},
      {"an unknown unit system", "'Nope' 30 u.GetScale", "error: StrToUnitSystem: unit system with ID 'Nope' not found"},
      {"without effect", "u.SetScale u.AssignUnit u.DataToValue", ""},
      {"disconnect", "u.Disconnect 30 u.GetCaption", "error: GetCaption: not connected"},
  });
}

}  // namespace
}  // namespace tolvek
