// How the Axo service starts on drives that differ from the demo drive, and the module
// service's checks of a drive for the Axo configurator.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "axo_drive.h"
#include "curves/axo_table.h"

namespace tolvek::testing {
namespace {

using AxoStart = AxoDrive;

// The Axo demo drive's description with `from` replaced by `to`.
std::string DemoWith(const std::string& from, const std::string& to) {
  // Reads the installed demo drive description as text.
  std::ifstream file(std::string(TOLVEK_BIN_DIR) + "/axo-demo-drive.stx");
  std::stringstream text;
  text << file.rdbuf();
  std::string description = text.str();
  const size_t at = description.find(from);
  // Throws when `from` is absent, so a changed demo description fails the test loudly instead of
  // testing the unchanged drive.
  if (at == std::string::npos) throw std::runtime_error("not in the demo drive: " + from);
  // Only the first occurrence is replaced.
  return description.replace(at, from.size(), to);
}

TEST_F(AxoStart, DrivesWithoutATableOrAProgram) {
  // Renaming /Commands leaves the table without its commands.
  const std::string commands = DemoWith("/Commands [A", "/Unused [A");
  const struct {
    const char* what;
    std::string description;
    std::vector<uint8_t> firstSteps;
    int commands;
    std::string logged;
  } cases[] = {
      {"a table without commands asks for none", commands, {1, 13, 14, 8}, 0, ""},
      {"no table in the controller: started with an empty table, polling", DemoWith("/Table [D", "/Unused [D"),
       {1, 8}, 0, ""},
      {"the program stands: nothing is asked", DemoWith("/Running #1", "/Running #0"), {}, 0,
       "couldn't start Axo service: Device Not Ready"},
  };
  for (const auto& c : cases) {
    WriteFile("drive.stx", c.description);
    // The fixture lives across cases, so the steps and the log are cleared for each one.
    sent.clear();
    log.Lines.clear();
    TDevice& device = Connect({"--drive", Root() + "drive.stx"});
    TAxoService& service = Axo(device);
    EXPECT_EQ(service.State(), ssStarted) << c.what;
    if (!c.firstSteps.empty()) {
      ASSERT_TRUE(RunUntil([&] { return sent.size() >= c.firstSteps.size(); }, 30000)) << c.what;
      EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.firstSteps.size())),
                c.firstSteps)
          << c.what;
    } else {
      // Runs the program for 400 ms whatever happens, so that a step would be in `sent` if one
      // were sent.
      ASSERT_TRUE(RunUntil([] { return false; }, 400) || true);
      EXPECT_TRUE(sent.empty()) << c.what;
      ASSERT_EQ(ui.Boxes.size(), 1u) << c.what;
      EXPECT_EQ(ui.Boxes[0], "The controller is not ready: its program does not run.");
    }
    EXPECT_EQ(service.Table().CommandCount(), c.commands) << c.what;
    if (!c.logged.empty()) {
      EXPECT_EQ(LogLines(c.logged), 1u) << c.what << ::testing::PrintToString(log.Lines);
    }
    EXPECT_EQ(LogLines("TalkError"), 0u) << c.what;
    // Detaching lets the next case's Connect attach a new device.
    Detach();
    ui.Boxes.clear();
  }
}

TEST_F(AxoStart, AMissingPartnerIsNamed) {
  // The NoStatus profile has no StatusService, which the Axo service needs to start.
  TDevice& device = Connect({}, "NoStatus");
  EXPECT_EQ(Axo(device).State(), ssError);
  EXPECT_EQ(LogLines("couldn't start Axo service: status service does not exist"), 1u)
      << ::testing::PrintToString(log.Lines);
}

TEST_F(AxoStart, TheModuleServiceChecksTheDriveForTheConfigurator) {
  // The checks use this fixture's manager; it is reset at the end so it is not used after the
  // fixture is gone.
  TAxoModuleChecks::SetCurrent(&axo);
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string description;
    const char* box;  // none: the module service starts
  } cases[] = {
      {"the Axo demo drive", {}, "", nullptr},
      {"a drive of another family", {"--device-type", "0x100"}, "", "This drive is not an Axo controller."},
      {"controller firmware of a newer version", {}, DemoWith("/Name 'Axo' /Version 1", "/Name 'Axo' /Version 2"),
       "The controller firmware is newer than this installation: install its Axo definitions."},
      {"controller firmware of an older version", {}, DemoWith("/Name 'Axo' /Version 1", "/Name 'Axo' /Version 0"),
       "The controller firmware is older than this installation: update the controller."},
      {"a newer revision", {}, DemoWith("/SubVersion 0 /Extra '' /StartOffset", "/SubVersion 3 /Extra '' /StartOffset"),
       "The controller firmware revision is newer than this installation."},
      {"no controller firmware", {"--drive", std::string(TOLVEK_BIN_DIR) + "/demo-drive.stx", "--device-type", "0x431"}, "",
       "The drive carries no Axo controller firmware."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    if (!c.description.empty()) {
      WriteFile("drive.stx", c.description);
      // Connect adds the demo drive only when no --drive is given, so this description replaces
      // it.
      options.insert(options.end(), {"--drive", Root() + "drive.stx"});
    }
    // The Bare profile has only Talk and Module services, so only the module service's checks
    // decide the outcome.
    TDevice& device = Connect(options, "Bare");
    auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
    if (!c.box) {
      EXPECT_EQ(modules.State(), ssStarted) << c.what << ::testing::PrintToString(ui.Boxes);
      EXPECT_TRUE(ui.Boxes.empty()) << c.what;
    } else {
      EXPECT_EQ(modules.State(), ssError) << c.what;
      EXPECT_EQ(ui.Boxes, std::vector<std::string>{c.box}) << c.what;
    }
    Detach();
    ui.Boxes.clear();
  }
  TAxoModuleChecks::SetCurrent(nullptr);
}

}  // namespace
}  // namespace tolvek::testing
