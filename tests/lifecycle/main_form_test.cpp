// The program's life cycle without windows: when it ends, what decides its exit status, how
// logins are named and guarded, and when ViewConfig.ini is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../kernel/kernel_test_support.h"
#include "../support/scratch_installation.h"
#include "app/device_login.h"
#include "app/main_form.h"
#include "app/main_window_host.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/model_item.h"
#include "devices/unit_manager.h"
#include "devices/view_host.h"
#include "platform/file_paths.h"
#include "platform/user_interface.h"
#include "../support/recording_ports.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// The login dialog stays open until the test answers it.
class TTestHost : public THeadlessMainWindowHost {
public:
  void ShowLoginDialog(TDeviceLoginDialog& dialog, std::function<void(bool ok)> done) override {
    ++DialogsShown;
    Dialog = &dialog;
    Done = std::move(done);
  }
  // Answers the open dialog as its OK button would.
  void PressOk() {
    auto done = std::move(Done);
    done(Dialog->Accept());
  }

  int DialogsShown = 0;
  TDeviceLoginDialog* Dialog = nullptr;
  std::function<void(bool)> Done;
};
// A view that keeps the program open until it is removed.
class TFakeView : public TListedWindow {
public:
  std::string Caption() const override { return "view"; }
  void Show() override {}
};

constexpr const char* kLogin = R"(
  /Login [D
    /Profiles [D
      /A [D /Name 'Offline' /Caption 'Offline drive' /Select 'Type' /Tolvek 'Standard' ]
      /B [D /Name 'Online' /Caption 'Online drive' /Select 'Port' /Tolvek 'Expert' ]
    ]
    /DevicePort [D /COM1 [D /Name 'COM1' /Caption 'COM1' ] ]
    /DeviceType [D /T1 [D /Name 'QLM10' /Caption 'QLM 10' ] ]
  ])";

constexpr const char* kDevices = R"(
  /COMMUNICATION [D ]
  /Oscilloscope [D ]
  /Devices [D
    /Profiles [D /Offline [D /DeviceType 'Offline' /Services [A ] ] ]
    /ServiceProfiles [D ]
  ])";

class LifeCycle : public ::testing::Test, protected testing::TScratchInstallation {
protected:
  LifeCycle() : TScratchInstallation("tolvek_lifecycle", true) {
    for (const char* entry : {"Archives", "ViewConfig.ini"})
      fs::copy(fs::path(TOLVEK_BIN_DIR) / entry, root_ / entry, fs::copy_options::recursive);
    SetUserInterface(&boxes);
  }
  ~LifeCycle() override {
    form.reset();
    SetUserInterface(nullptr);
  }

  // The main configuration, packed into the configuration archive as the build does it.
  void WriteConfiguration(const std::string& viewInfo, const std::string& autoLogin, bool login = true,
                          const std::string& devices = kDevices) {
    WriteFile("config/Halvic.ini", "[D /ViewInfo [D " + viewInfo + " ] /AUTOLOGIN [D " + autoLogin + " ] " +
                                       (login ? kLogin : "") + devices + " ]");
    fs::remove(root_ / "Archives/Config.sla");
    const std::string pack = std::string(TOLVEK_BIN_DIR "/tolvek-archive pack ") + (root_ / "config").string() +
                             " " + (root_ / "Archives/Config.sla").string() + " > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
  }

  TMainForm& Start(const std::vector<std::string>& args) {
    form = std::make_unique<TMainForm>(args, host);
    return *form;
  }

  bool RunUntil(const std::function<bool()>& condition, int64_t timeoutMs = testing::kEventually) {
    return host.Loop().RunUntil(condition, timeoutMs);
  }
  bool RunToEnd() { return RunUntil([&] { return form->Closed(); }); }

  testing::TRecordingUserInterface boxes;
  TTestHost host;
  std::unique_ptr<TMainForm> form;
};

TEST_F(LifeCycle, EndsAtTheFirstIdleCheckWhenNothingKeepsItOpen) {
  const struct {
    const char* viewInfo;
    std::vector<std::string> args;
  } cases[] = {
      {"/Name 'Tolvek'", {"-NoForm", "-NoAuto"}},
      // No view to open; without -NoForm the empty view list ends the program.
      {"", {"-NoAuto"}},
      // A view is asked for, but there is no window system to open it in.
      {"/Name 'Tolvek'", {}},
  };
  for (const auto& c : cases) {
    WriteConfiguration(c.viewInfo, "/Auto #0");
    Start(c.args);
    EXPECT_TRUE(RunToEnd()) << c.viewInfo;
    EXPECT_EQ(form->ExitStatus(), 0);
    EXPECT_EQ(form->State(), TMainTaskState::Idle);
    form.reset();
  }
}

TEST_F(LifeCycle, StartupScriptsDecideTheExitStatus) {
  WriteFile("scripts/good.sct", "[B 1 2 add pop ]");
  WriteFile("scripts/bad.sct", "[B\n 'first line' pop\n 'boom' raise ]");
  const std::string defaultScript = InstallDir() + fs::path(fs::read_symlink("/proc/self/exe")).stem().string() + ".sct";
  const struct {
    std::vector<std::string> args;
    bool failingDefaultScript;
    int status;
  } cases[] = {
      {{"-NoForm", "-NoAuto", "-Script:scripts/good.sct"}, false, 0},
      {{"-NoForm", "-NoAuto", "-Script:scripts/bad.sct"}, false, TMainForm::kExitScriptFailed},
      {{"-NoForm", "-NoAuto", "-Script:scripts/missing.sct"}, false, TMainForm::kExitScriptFailed},
      // The script next to the program runs unless -NoAuto.
      {{"-NoForm"}, true, TMainForm::kExitScriptFailed},
      {{"-NoForm", "-NoAuto"}, true, 0},
  };
  WriteConfiguration("", "/Auto #0");
  for (const auto& c : cases) {
    fs::current_path(root_);
    if (c.failingDefaultScript) std::ofstream(defaultScript) << "[B 'default' raise ]";
    Start(c.args);
    EXPECT_TRUE(RunToEnd());
    EXPECT_EQ(form->ExitStatus(), c.status) << c.args.back();
    // -Script makes the script's folder the current one.
    EXPECT_EQ(CurrentDir(), c.args.size() == 3 ? Root() + "scripts/" : Root());
    form.reset();
    fs::remove(defaultScript);
  }
}

TEST_F(LifeCycle, ALoginSectionThatCannotBeReadEndsTheProgramWithAFailure) {
  WriteConfiguration("", "/Auto #0", false);
  Start({"-NoForm", "-NoAuto"});
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(form->ExitStatus(), TMainForm::kExitSystemFailed);
  ASSERT_FALSE(boxes.Boxes.empty());
  EXPECT_EQ(boxes.Boxes.back(), "Unhandled Exception in Task: TSLDictionary error: no object named Login");
}

TEST_F(LifeCycle, AMissingConfigurationFailsTheAssemblyWithItsMessage) {
  fs::remove_all(root_ / "Archives");
  EXPECT_THROW(Start({"-NoForm"}), std::exception);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0], "object 'Archives\\Config\\Halvic.ini' not found");
}

// The assembly fails after the main scheduler and the debug log's task on it exist: the partly
// built program is freed in its order (it used to hang on the freed scheduler's lock).
TEST_F(LifeCycle, AnAssemblyThatFailsLateFreesThePartlyBuiltProgram) {
  std::string withoutOscilloscope = kDevices;
  withoutOscilloscope.erase(withoutOscilloscope.find("  /Oscilloscope [D ]\n"), std::string("  /Oscilloscope [D ]\n").size());
  WriteConfiguration("", "/Auto #0", true, withoutOscilloscope);
  EXPECT_THROW(Start({"-NoForm"}), std::exception);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_NE(boxes.Boxes[0].find("Oscilloscope"), std::string::npos) << boxes.Boxes[0];
}

TEST_F(LifeCycle, LoginsThroughTheDialog) {
  WriteConfiguration("", "/Auto #0");
  TFakeView view;
  TMainForm& main = Start({"-NoAuto"});
  main.AddView(view);
  ASSERT_TRUE(RunUntil([&] { return main.State() == TMainTaskState::Idle; }));

  // A second request while the dialog is open is ignored.
  main.RequestDeviceLogin();
  main.RequestDeviceLogin();
  EXPECT_EQ(host.DialogsShown, 1);
  TDeviceLoginDialog& dialog = *host.Dialog;
  EXPECT_EQ(dialog.DeviceCaption, "BOX1");
  EXPECT_EQ(dialog.UserName, "User");
  dialog.SelectProfile(0);  // "Offline" needs a type, which the dialog selected itself
  dialog.Password = "fenwobic";
  host.PressOk();
  ASSERT_TRUE(RunUntil([&] { return main.DeviceManager().DeviceCount() == 1 && main.State() == TMainTaskState::Idle; }));
  TDevice& developer = main.DeviceManager().GetDevice("BOX1");
  EXPECT_EQ(developer.GetDeviceVar("UserName"), "DEVELOPER");
  EXPECT_EQ(developer.GetDeviceVar("DeviceType"), "QLM10");
  EXPECT_EQ(developer.GetDeviceVar("PortName"), "");
  EXPECT_EQ(developer.GetDeviceVar("DefaultTolvek"), "Standard");
  EXPECT_EQ(developer.TreeItem().Caption(), "BOX1 offline");
  EXPECT_EQ(developer.DeviceState(), dsStarted);

  // The password is compared exactly; the typed user name plays no part.
  main.RequestDeviceLogin();
  ASSERT_EQ(host.DialogsShown, 2);
  host.Dialog->DeviceCaption = "Axis";
  host.Dialog->UserName = "DEVELOPER";
  host.Dialog->Password = "Fenwobic";
  host.PressOk();
  ASSERT_TRUE(RunUntil([&] { return main.DeviceManager().DeviceCount() == 2 && main.State() == TMainTaskState::Idle; }));
  EXPECT_EQ(main.DeviceManager().GetDevice("BOX2").GetDeviceVar("UserName"), "USER");
  EXPECT_EQ(main.DeviceManager().GetDevice("BOX2").TreeItem().Caption(), "Axis offline");

  // Cancel logs nobody in.
  main.RequestDeviceLogin();
  auto done = std::move(host.Done);
  done(false);
  RunUntil([] { return false; }, 100);
  EXPECT_EQ(main.DeviceManager().DeviceCount(), 2);

  main.RemoveView(view);
  EXPECT_TRUE(RunToEnd());
}

TEST_F(LifeCycle, ProposedNamesSkipNamesInUse) {
  WriteConfiguration("", "/Auto #0");
  TFakeView view;
  TMainForm& main = Start({"-NoAuto"});
  main.AddView(view);
  const struct {
    std::vector<std::string> devices;
    const char* proposed;
  } cases[] = {{{}, "BOX1"}, {{"BOX1", "BOX2"}, "BOX3"}, {{"BOX2", "BOX3"}, "BOX4"}, {{"BOX3"}, "BOX2"}};
  for (const auto& c : cases) {
    TDeviceManager& devices = main.DeviceManager();
    while (devices.DeviceCount() > 0) devices.DeleteDevice(&devices.GetDeviceAtIndex(0));
    for (const std::string& name : c.devices) devices.CreateDevice(name, "Offline");
    EXPECT_EQ(main.ProposedDeviceName(), c.proposed);
  }
  main.RemoveView(view);
}

TEST_F(LifeCycle, ViewConfigIsWrittenOnlyWhenLanguageOrUnitSystemChanged) {
  WriteConfiguration("", "/Auto #0");
  const std::string original = ReadFile("ViewConfig.ini");
  const auto stamp = fs::last_write_time(root_ / "ViewConfig.ini");

  Start({"-NoForm", "-NoAuto"});
  EXPECT_TRUE(RunToEnd());
  form.reset();
  EXPECT_EQ(ReadFile("ViewConfig.ini"), original);
  EXPECT_EQ(fs::last_write_time(root_ / "ViewConfig.ini"), stamp);

  // A change of the unit system while the program runs is kept, also in a read-only file.
  ::chmod((root_ / "ViewConfig.ini").c_str(), 0444);
  Start({"-NoForm", "-NoAuto"}).UnitManager().SetUnitSystem(usSI);
  EXPECT_TRUE(RunToEnd());
  form.reset();
  EXPECT_NE(ReadFile("ViewConfig.ini").find("/UnitSystem 'SI'"), std::string::npos) << ReadFile("ViewConfig.ini");
  EXPECT_NE(ReadFile("ViewConfig.ini").find("/Language 'English'"), std::string::npos);

  // Keys an older file lacks are created instead of keeping the program from closing.
  WriteFile("ViewConfig.ini", "[D /ViewConfig [D /UnitSystem 'SI' ] ]");
  Start({"-NoForm", "-NoAuto"});
  EXPECT_TRUE(RunToEnd());
  form.reset();
  EXPECT_NE(ReadFile("ViewConfig.ini").find("/Language 'English'"), std::string::npos) << ReadFile("ViewConfig.ini");
  EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes.front();
}

// A configuration made for the Axo configurator, whose windows this version lacks: the user is
// told, and the device tree window is asked for as for any other first view (the program does
// not end at once for want of a view where windows exist).
TEST_F(LifeCycle, AnAxoFirstViewSaysTheConfiguratorIsMissing) {
  WriteConfiguration("/Name 'Axo'", "/Auto #0");
  Start({});
  EXPECT_TRUE(RunToEnd());
  EXPECT_EQ(form->ExitStatus(), 0);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_NE(boxes.Boxes[0].find("Axo configurator is not available"), std::string::npos) << boxes.Boxes[0];
  EXPECT_NE(boxes.Boxes[0].find("device tree window"), std::string::npos) << boxes.Boxes[0];
}

}  // namespace
}  // namespace tolvek
