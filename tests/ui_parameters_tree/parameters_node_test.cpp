// The device tree window's "Parameters" node: the class directories of the drive's parameter
// trees show under it, and a script that chooses the custom motor makes the "Custom motor"
// directory appear (and the data sheet's go). With TOLVEK_SCREENSHOT_DIR set it saves a picture
// of the window.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../ui/ui_fixture.h"
#include "kernel/task.h"
#include "script/tasks/script_task.h"
#include "script/storage_manager.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;
using testing::RunUntil;

// The QuarvoOnline profile lists five services, each pointing at an entry under ServiceProfiles.
// Of those entries, only Modules, Status and Parameters have Visible #1, and the test looks for
// the node captioned 'Parameters'.
constexpr const char* kParameterDevices = R"(
  /COMMUNICATION [D /TP2BAUD 38400 /PortMap [D ] ]
  /Devices [D
    /Profiles [D
      /QuarvoOnline [D
        /DeviceType 'Online'
        /Services [A
          [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
          [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
          [D /Name 'StatusService' /Profile 'Devices\ServiceProfiles\Status' ]
          [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
          [D /Name 'ParameterService' /Profile 'Devices\ServiceProfiles\Parameters' ]
        ]
      ]
      /QuarvoOffline [D /DeviceType 'Offline' /Services [A ] ]
    ]
    /ServiceProfiles [D
      /Talk [D /Name 'TalkService' /Caption 'Communication' /Visible #0 ]
      /Modules [D /Name 'ModuleService' /Caption 'Modules' /Visible #1 ]
      /Status [D /Name 'StatusService' /Caption 'Status' /Visible #1 ]
      /Units [D /Name 'UnitService' /Caption 'Units' /Visible #0 ]
      /Parameters [D /Name 'ParameterService' /Caption 'Parameters' /Visible #1 ]
    ]
  ])";

class ParametersNode : public testing::UiFixture {
protected:
  // Writes Halvic.ini with the login section, the device profiles and the installed oscilloscope
  // section. It then deletes the old archive and packs the config directory into
  // Archives/Config.sla. If the pack command exits non-zero, the test fails.
  void WriteParameterConfiguration() {
    WriteFile("config/Halvic.ini", std::string("[D /ViewInfo [D /Name 'Tolvek' ] /AUTOLOGIN [D /Auto #0 ] ") +
                                       testing::kLoginSection + kParameterDevices + OscilloscopeSection() + " ]");
    fs::remove(root_ / "Archives/Config.sla");
    const std::string pack = std::string(TOLVEK_BIN_DIR "/tolvek-archive pack ") + (root_ / "config").string() +
                             " " + (root_ / "Archives/Config.sla").string() + " > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
  }

  // The installation's own oscilloscope section, which the assembly requires.
  static std::string OscilloscopeSection() {
    // An empty string is returned if the installed file is missing or has no oscilloscope section.
    const std::string text = ReadInstalled("Archives/Config/Halvic.ini");
    const size_t at = text.find("/Oscilloscope [D");
    if (at == std::string::npos) return "";
    // The section ends where its brackets balance.
    int depth = 0;
    // The scan starts at the first '[' after the marker and counts depth, returning the marker
    // through the ']' that brings depth back to zero. For example, "/Oscilloscope [D /A [D ] ]"
    // goes 1, 2, 1, 0 and ends at the last bracket.
    for (size_t i = text.find('[', at); i < text.size(); ++i) {
      if (text[i] == '[') ++depth;
      if (text[i] == ']' && --depth == 0) return " " + text.substr(at, i + 1 - at);
    }
    return "";
  }
  static std::string ReadInstalled(const std::string& relative) {
    // The path is three directories above the test data directory, then install and the relative
    // path. An unopened stream reads nothing, so the result is empty.
    std::ifstream in(fs::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "install" / relative);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs `text` as a script task of the program and serves the loop until it ends.
  void RunScript(const std::string& text) {
    // A script task needs the current storage manager for its context and for parsing.
    TStorageManager* storage = TStorageManager::Current();
    ASSERT_NE(storage, nullptr);
    auto task = std::make_unique<TScriptTask>(storage);
    TRef<TSLContextImplementation> context = storage->CreateContext();
    task->SetContext(context.Get());
    // The text is wrapped in "[B ... ]" so that it parses as a block, which the task runs in the
    // context set just before.
    TRef<TSLObject> block(storage->StrToObj("[B " + text + " ]"));
    task->SetBlock(CastObj<TSLBlock>(block.Get()));
    task->Start();
    // The task runs under the event loop, so the test polls until it is no longer busy and then
    // checks that it did not fail.
    ASSERT_TRUE(RunUntil([&] { return !task->IsBusy(); })) << text;
    EXPECT_FALSE(task->GetFailed()) << task->GetErrorText();
  }

  // Returns the first child with that caption, or nullptr.
  static TTreeNode* Child(TTreeNode& node, const std::string& caption) {
    for (int i = 0; i < node.Count(); ++i)
      if (node.Item(i)->Text() == caption) return node.Item(i);
    return nullptr;
  }
  static std::vector<std::string> Captions(TTreeNode& node) {
    std::vector<std::string> captions;
    for (int i = 0; i < node.Count(); ++i) captions.push_back(node.Item(i)->Text());
    return captions;
  }
};

TEST_F(ParametersNode, ClassDirectoriesShowAndTheCustomMotorAppearsWhenChosen) {
  StartSimulator();
  WriteParameterConfiguration();
  Start();
  TTreeAppForm* window = TreeWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RunUntil([&] { return window->isVisible(); }));

  // Creates device Box1 with the QuarvoOnline profile on COM1. Its state must be dsStarted before
  // its node is looked for.
  RunScript("Create:Device /d exch def 'PortName' 'COM1' 1 'Box1' 'QuarvoOnline' d.CreateDevice");
  ASSERT_EQ(form->DeviceManager().GetDevice("Box1").DeviceState(), dsStarted);

  TTreeNode* device = DeviceNode(*window, "Box1");
  ASSERT_NE(device, nullptr);
  device->Expand();
  TTreeNode* parameters = nullptr;
  // The Parameters child appears only after the expansion is served. The assignment inside the
  // lambda keeps the pointer that was found.
  ASSERT_TRUE(RunUntil([&] { return (parameters = Child(*device, "Parameters")) != nullptr; }))
      << ::testing::PrintToString(Captions(*device));
  parameters->Expand();
  // The class directories load after the Parameters node is expanded.
  ASSERT_TRUE(RunUntil([&] { return parameters->Count() > 0; }));
  const std::vector<std::string> directories = Captions(*parameters);
  for (const char* caption : {"Motor", "Controller", "Limits", "Communication", "Identification"})
    EXPECT_NE(std::find(directories.begin(), directories.end(), caption), directories.end())
        << caption << " in " << ::testing::PrintToString(directories);

  TTreeNode* motor = Child(*parameters, "Motor");
  ASSERT_NE(motor, nullptr);
  motor->Expand();
  // Before the script runs, the data sheet directory is present and Custom motor is not.
  ASSERT_TRUE(RunUntil([&] { return Child(*motor, "Motor data sheet") != nullptr; }))
      << ::testing::PrintToString(Captions(*motor));
  EXPECT_EQ(Child(*motor, "Custom motor"), nullptr);

  // The script connects to Box1, sets MotorTypeCustom to On through PrepareModify and
  // ExecuteModify, then disconnects. The tree must swap the two motor directories in response.
  RunScript("Create:ParameterService /p exch def 'Box1' p.Connect "
            "p.PrepareModify 'MotorTypeCustom' 'On' p.SetParameterValue p.ExecuteModify p.Disconnect");
  ASSERT_TRUE(RunUntil([&] { return Child(*motor, "Custom motor") != nullptr; }))
      << ::testing::PrintToString(Captions(*motor));
  EXPECT_EQ(Child(*motor, "Motor data sheet"), nullptr);

  const QByteArray dir = qgetenv("TOLVEK_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    window->resize(520, 640);
    static_cast<TQtTreeNode*>(Child(*motor, "Custom motor"))->Expand();
    // qWait pumps events for 200 ms, so the expansion is painted before the window is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + "/screenshot-parameters-tree.png"));
  }
}

}  // namespace
}  // namespace tolvek
