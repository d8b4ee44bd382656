// Shared pieces of the desktop tests: one Qt application for the process, a scratch
// installation with the demo's archives and a main configuration of the test's own, the
// simulated drive on COM1, and the program's main window built with the Qt adapters.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../kernel/kernel_test_support.h"
#include "../support/drivesim_process.h"
#include "../support/scratch_installation.h"
#include "app/main_form.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/view_host.h"
#include "platform/user_interface.h"
#include "ui/app/device_login_dialog.h"
#include "ui/app/qt_main_window_host.h"
#include "ui/app/tree_app_form.h"
#include "ui/devices/qt_tree_view.h"
#include "ui/devices/qt_view_host.h"
#include "ui/platform/qt_user_interface.h"
#include "ui/qt_hosted_window.h"

namespace tolvek::testing {

// The process's Qt application, made on first use.
inline QApplication& Application() {
  static QApplication* application = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *application;
}

// Serves Qt's event loop, and with it the main scheduler, until `condition` holds.
inline bool RunUntil(const std::function<bool()>& condition, int timeoutMs = static_cast<int>(kEventually)) {
  return QTest::qWaitFor(condition, timeoutMs);
}

// The "Login" section: one profile for each way "Select" can ask for the lists.
constexpr const char* kLoginSection = R"(
  /Login [D
    /Profiles [D
      /A [D /Name 'QuarvoOnline' /Caption 'Online drive' /Select 'Port' /Tolvek 'Standard' ]
      /B [D /Name 'QuarvoOffline' /Caption 'Offline drive' /Select 'Type' /Tolvek 'Standard' ]
      /C [D /Name 'QuarvoOnline' /Caption 'Typed online drive' /Select 'Port,Type' /Tolvek 'Expert' ]
      /D [D /Name 'QuarvoOffline' /Caption 'Bare drive' /Select '' /Tolvek 'Standard' ]
    ]
    /DevicePort [D /COM1 [D /Name 'COM1' /Caption 'COM1' ] /COM2 [D /Name 'COM2' /Caption 'COM2' ] ]
    /DeviceType [D /QLM10 [D /Name 'QLM10' /Caption 'Quarvo QLM 10' ] ]
  ])";

constexpr const char* kDevicesSection = R"(
  /COMMUNICATION [D /TP2BAUD 38400 /PortMap [D ] ]
  /Oscilloscope [D ]
  /Devices [D
    /Profiles [D
      /QuarvoOnline [D
        /DeviceType 'Online'
        /Services [A
          [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
          [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
          [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
        ]
      ]
      /QuarvoOffline [D /DeviceType 'Offline' /Services [A ] ]
    ]
    /ServiceProfiles [D
      /Talk [D /Name 'TalkService' /Caption 'Communication' /Visible #0 ]
      /Modules [D /Name 'ModuleService' /Caption 'Modules' /Visible #1 ]
      /Status [D /Name 'StatusService' /Caption 'Status' /Visible #1 ]
    ]
  ])";

struct TQtApplicationFirst {
  TQtApplicationFirst() { Application(); }
};

class UiFixture : public ::testing::Test, private TQtApplicationFirst, protected TScratchInstallation {
protected:
  UiFixture() : TScratchInstallation("tolvek_ui", true) {
    namespace fs = std::filesystem;
    for (const char* entry : {"Archives", "ParTrees", "PackInst", "ViewConfig.ini"})
      if (fs::exists(fs::path(TOLVEK_BIN_DIR) / entry))
        fs::copy(fs::path(TOLVEK_BIN_DIR) / entry, root_ / entry, fs::copy_options::recursive);
    SetUserInterface(&ui);
    SetViewHost(&viewHost);
  }

  ~UiFixture() override {
    // As the program ends: open questions go before the system they would answer to.
    ui.DropOpenDialogs();
    viewHost.DestroyWindows();
    host.SetForm(nullptr);
    form.reset();
    SetViewHost(nullptr);
    SetUserInterface(nullptr);
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // The main configuration, packed into the configuration archive as the build does it.
  void WriteConfiguration(const std::string& viewInfo = "/Name 'Tolvek'") {
    namespace fs = std::filesystem;
    WriteFile("config/Halvic.ini", "[D /ViewInfo [D " + viewInfo + " ] /AUTOLOGIN [D /Auto #0 ] " +
                                       kLoginSection + kDevicesSection + " ]");
    fs::remove(root_ / "Archives/Config.sla");
    const std::string pack = std::string(TOLVEK_BIN_DIR "/tolvek-archive pack ") + (root_ / "config").string() +
                             " " + (root_ / "Archives/Config.sla").string() + " > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
  }

  // The simulated drive, reached as COM1.
  void StartSimulator(std::vector<std::string> args = {}) {
    sim = std::make_unique<TSimProcess>(std::move(args));
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
  }

  TMainForm& Start(const std::vector<std::string>& args = {"-NoAuto"}) {
    form = std::make_unique<TMainForm>(args, host);
    viewHost.SetForm(form.get());
    host.SetForm(form.get());
    return *form;
  }

  // The first device tree window, once it is open.
  TTreeAppForm* TreeWindow(size_t index = 0) {
    if (!RunUntil([&] { return viewHost.TreeWindows().size() > index; })) return nullptr;
    return static_cast<TTreeAppForm*>(viewHost.TreeWindows()[index]->Widget());
  }

  // The login window's OK, as the user presses it.
  void PressLoginOk() {
    TQtDeviceLoginDialog* dialog = host.LoginWindow();
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
  }

  // The device node below the root once the tree shows it.
  TTreeNode* DeviceNode(TTreeAppForm& window, const std::string& caption) {
    TTreeNode* found = nullptr;
    RunUntil([&] {
      TTreeNode* root = window.TreeView().Root();
      for (int i = 0; root && i < root->Count(); ++i)
        if (root->Item(i)->Text() == caption) found = root->Item(i);
      return found != nullptr;
    });
    return found;
  }

  TQtMainWindowHost host;
  TQtUserInterface ui;
  TQtViewHost viewHost;
  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TMainForm> form;
};

}  // namespace tolvek::testing
