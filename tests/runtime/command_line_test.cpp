/*
 * Checks two start-up pieces. ParseCommandLine turns arguments into a program mode, an optional
 * server address, positional words and "-Name:value" switches matched without regard to case, and
 * it reports repeated switches through the user interface instead of failing.
 * TObjectRegistryManager keeps objects under case-sensitive names and throws EError when a name is
 * taken again.
 */
#include <gtest/gtest.h>

#include "runtime/command_line.h"
#include "runtime/object_registry.h"
#include "platform/error.h"
#include "platform/user_interface.h"
#include "../support/recording_ports.h"

namespace tolvek {
namespace {
TEST(CommandLine, SwitchesModeAndDuplicates) {
  testing::TRecordingUserInterface ui;
  // "-inifile" and "-script" repeat earlier switches in another case, so each counts as a
  // duplicate: the first value is kept, and the error box quotes the switch as the repeat spelled
  // it.
  TCommandLine cl = ParseCommandLine(
      {"client", "10.0.0.5", "-INIFile:Lab.ini", "-Script:C:\\run\\x.sct", "-NoForm",
       "-inifile:Other.ini", "-script:y.sct"},
      ui);
  EXPECT_EQ(cl.Mode, TProgramMode::pmClient);
  EXPECT_EQ(cl.ServerAddress, "10.0.0.5");
  EXPECT_EQ(cl.SwitchValue("INIFile"), "Lab.ini");           // first value stays
  // Only the first colon splits name from value, so the drive-letter colon stays inside the path.
  EXPECT_EQ(cl.SwitchValue("script"), "C:\\run\\x.sct");     // everything after the first colon
  EXPECT_TRUE(cl.HasSwitch("noform"));
  EXPECT_EQ(cl.SwitchValue("NoForm"), "");
  EXPECT_FALSE(cl.HasSwitch("Debug"));
  EXPECT_EQ(ui.Boxes, (std::vector<std::string>{
                          "Error: Command Line Parameter Duplication of '-inifile'",
                          "Error: Command Line Parameter Duplication of '-script'"}));
  // Switches never enter Positional, but the mode word and address do, even though they were also
  // read as Mode and ServerAddress.
  EXPECT_EQ(cl.Positional, (std::vector<std::string>{"client", "10.0.0.5"}));
}

TEST(CommandLine, ModeWordOnlyFromTheFirstArgument) {
  testing::TRecordingUserInterface ui;
  // The mode word counts only as the first argument and as a whole word in any case: "SERVER"
  // after a switch and "servers" both leave pmNormal.
  const std::pair<std::vector<std::string>, TProgramMode> cases[] = {
      {{}, TProgramMode::pmNormal},
      {{"Server"}, TProgramMode::pmServer},
      {{"DEVELOP", "-NoAuto"}, TProgramMode::pmDevelop},
      {{"-NoForm", "SERVER"}, TProgramMode::pmNormal},
      {{"servers"}, TProgramMode::pmNormal}};
  for (const auto& [args, mode] : cases) EXPECT_EQ(ParseCommandLine(args, ui).Mode, mode);
  // With no argument after "CLIENT", the address stays empty.
  EXPECT_EQ(ParseCommandLine({"CLIENT"}, ui).ServerAddress, "");
}

TEST(ObjectRegistry, RegistersOnceByExactName) {
  TObjectRegistryManager registry;
  int scheduler = 0;
  registry.RegisterObject(&scheduler, "MainScheduler", "MxScheduler", 1, 0);
  EXPECT_TRUE(registry.IsRegistered("MainScheduler"));
  EXPECT_FALSE(registry.IsRegistered("mainscheduler"));
  // Names differ by case only, so the same object registers a second time and Count reaches 2.
  registry.RegisterObject(&scheduler, "mainscheduler", "MxScheduler", 1, 0);
  try {
    // An exact repeat throws whatever the object and type are, and adds nothing, as the count of 2
    // below shows.
    registry.RegisterObject(nullptr, "MainScheduler", "x", 1, 0);
    FAIL();
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(),
                 "TObjectRegistryManager:RegisterObject: object with name 'MainScheduler' already "
                 "registered");
  }
  ASSERT_EQ(registry.Count(), 2);
  EXPECT_EQ(registry.Item(0).type, "MxScheduler");
  EXPECT_EQ(registry.Find("MainScheduler"), &scheduler);
}

}  // namespace
}  // namespace tolvek
