// The login window over the login logic: which lists a profile enables, and when OK may close
// the window, for profiles that ask for a port, a type, both or neither.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "app/device_login.h"
#include "script/object_text.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "ui/app/device_login_dialog.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

class LoginWindow : public ::testing::Test, private testing::TQtApplicationFirst {
protected:
  LoginWindow() {
    TRef<TSLObject> root = StrToObj(std::string("[D ") + testing::kLoginSection + " ]");
    logic.Fill(*CastObj<TSLDictionary>(CastObj<TSLDictionary>(root.Get())->GetObjWithName("Login")));
  }
  ~LoginWindow() override { TRefObjManager::Instance().ReleasePool(); }

  // Opens the window for a new login; counts the answers.
  void Open() {
    logic.Prepare("BOX1");
    window.Open([this](bool ok) { answers.push_back(ok); });
  }
  void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
  }

  TDeviceLoginDialog logic;
  TQtDeviceLoginDialog window{logic};
  std::vector<bool> answers;
};

TEST_F(LoginWindow, TheProfileDecidesWhichListsAreNeeded) {
  const struct {
    const char* profile;
    bool portNeeded, typeNeeded;
    const char* portName;
    const char* typeName;
  } cases[] = {
      {"Online drive", true, false, "COM2", ""},
      {"Offline drive", false, true, "", "QLM10"},
      {"Typed online drive", true, true, "COM2", "QLM10"},
      {"Bare drive", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    answers.clear();
    Open();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.CaptionEdit()->text(), "BOX1");
    EXPECT_EQ(window.UserEdit()->text(), "User");
    Choose(window.ProfileList(), window.ProfileList()->findText(c.profile));
    EXPECT_EQ(window.PortList()->isEnabled(), c.portNeeded);
    EXPECT_EQ(window.TypeList()->isEnabled(), c.typeNeeded);

    // Nothing chosen in either list: OK closes only when the profile needs neither.
    Choose(window.PortList(), -1);
    Choose(window.TypeList(), -1);
    window.accept();
    if (c.portNeeded || c.typeNeeded) {
      EXPECT_TRUE(window.isVisible());
      EXPECT_TRUE(answers.empty());
      Choose(window.PortList(), 1);
      window.accept();
      EXPECT_EQ(window.isVisible(), c.typeNeeded);
      Choose(window.TypeList(), 0);
      window.accept();
    }
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(logic.Result().PortName, c.portName);
    EXPECT_EQ(logic.Result().DeviceTypeName, c.typeName);
  }
}

TEST_F(LoginWindow, OkWithoutAProfileStaysOpenAndCancelAnswersOnce) {
  Open();
  window.CaptionEdit()->setText("Axis 1");
  window.PasswordEdit()->setText("fenwobic");
  Choose(window.ProfileList(), -1);
  EXPECT_FALSE(window.PortList()->isEnabled());
  EXPECT_FALSE(window.TypeList()->isEnabled());
  window.accept();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(answers.empty());

  // The edits reach the results; the lists keep their choices for the next login.
  Choose(window.ProfileList(), window.ProfileList()->findText("Online drive"));
  window.accept();
  ASSERT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(logic.Result().DeviceCaption, "Axis 1");
  EXPECT_EQ(logic.Result().Password, "fenwobic");
  EXPECT_EQ(logic.Result().ProfileName, "QuarvoOnline");
  EXPECT_EQ(logic.Result().PortName, "COM1");

  Open();
  EXPECT_EQ(window.ProfileList()->currentText(), "Online drive");
  EXPECT_EQ(window.PasswordEdit()->text(), "");
  window.reject();
  window.reject();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tolvek
