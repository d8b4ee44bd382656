// The manual serial terminal's window on a pseudo-terminal: what the hex entry puts on the
// wire, the log of both directions, and sending refused while the port is closed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "ui/debug/comm_test_form.h"
#include "ui_fixture.h"

namespace tolvek {
namespace {

using testing::Child;

// The far end of the line: the form opens the slave side by its path.
class TPty {
public:
  TPty() {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      path_ = name;
      ::close(slave);
    }
  }
  ~TPty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& Path() const { return path_; }
  void Write(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // What arrives within `timeoutMs` after the first byte, up to `count` bytes.
  std::string Read(size_t count, int timeoutMs) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

private:
  int master_ = -1;
  std::string path_;
};

class CommWindowTest : public ::testing::Test {
protected:
  CommWindowTest() { form_.show(); }

  void Open() {
    ASSERT_FALSE(pty_.Path().empty());
    Child<QComboBox>(form_, "portBox")->setCurrentText(QString::fromStdString(pty_.Path()));
    Child<QPushButton>(form_, "openButton")->click();
    ASSERT_TRUE(form_.PortOpen());
  }

  // Types `entry` and presses Enter.
  void Enter(const std::string& entry) {
    QLineEdit* line = Child<QLineEdit>(form_, "hexEntry");
    line->setText(QString::fromStdString(entry));
    QTest::keyClick(line, Qt::Key_Return);
  }

  testing::TTestApplication app_;
  testing::TRecordingUserInterface ui_;
  TPty pty_;
  TCommTestForm form_;
};

TEST_F(CommWindowTest, HexEntriesPutTheirBytesOnTheLine) {
  struct TCase {
    const char* entry;
    std::string bytes;
  };
  const TCase cases[] = {
      {"1 2A 3FF", std::string("\x01\x2A\xFF", 3)},        // the last two digits of a run count
      {"ab,cd;0", std::string("\xAB\xCD\x00", 3)},         // any other character ends a run
      {"  7f  ", std::string("\x7F", 1)},
      {"x1y2z", std::string("\x01\x02", 2)},
      {"GG -- ", std::string()},                           // no hex digit: no byte
  };
  Open();
  EXPECT_FALSE(Child<QPushButton>(form_, "openButton")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(form_, "sendButton")->isEnabled());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.entry);
    // A marker byte after each entry shows where its bytes end.
    Enter(c.entry);
    Enter("EE");
    EXPECT_EQ(pty_.Read(c.bytes.size() + 1, 3000), c.bytes + "\xEE");
  }
  // At most 255 bytes from one entry.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "5 ";
  Enter(many);
  EXPECT_EQ(pty_.Read(300, 1000), std::string(255, '\x05'));

  const QStringList log = form_.LogLines();
  EXPECT_EQ(log.at(0), QString("Port %1 opened.").arg(QString::fromStdString(pty_.Path())));
  EXPECT_EQ(log.at(1), "-> 1 2A 3FF");
}

TEST_F(CommWindowTest, ReceivedBytesFollowTheLastSentLine) {
  Open();
  Enter("01");
  ASSERT_EQ(pty_.Read(1, 3000), "\x01");
  pty_.Write("AB\r");
  auto* log = Child<QPlainTextEdit>(form_, "commLog");
  ASSERT_TRUE(testing::ProcessUntil([&] { return log->toPlainText().endsWith("<- 41 42 0D "); }))
      << log->toPlainText().toStdString();
  pty_.Write("\xFF");
  ASSERT_TRUE(testing::ProcessUntil([&] { return log->toPlainText().endsWith("<- 41 42 0D FF "); }));
  form_.resize(560, 360);
  testing::SaveScreenshot(form_, "screenshot-comm-window.png");

  Child<QPushButton>(form_, "closeButton")->click();
  EXPECT_FALSE(form_.PortOpen());
  EXPECT_EQ(form_.LogLines().back(), QString("Port %1 closed.").arg(QString::fromStdString(pty_.Path())));
  Child<QPushButton>(form_, "clearButton")->click();
  EXPECT_TRUE(form_.LogLines().isEmpty());
  EXPECT_TRUE(log->toPlainText().isEmpty());
}

TEST_F(CommWindowTest, SendingIsRefusedWhileThePortIsClosed) {
  EXPECT_FALSE(Child<QPushButton>(form_, "sendButton")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(form_, "closeButton")->isEnabled());
  Enter("01");
  EXPECT_EQ(ui_.beeps, 1);
  EXPECT_TRUE(form_.LogLines().isEmpty());

  // A port that cannot be opened is reported and stays closed.
  Child<QComboBox>(form_, "portBox")->setCurrentText("/nonexistent/tty");
  Child<QPushButton>(form_, "openButton")->click();
  EXPECT_FALSE(form_.PortOpen());
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find("could not be opened"), std::string::npos) << ui_.messages[0];
  EXPECT_TRUE(Child<QPushButton>(form_, "openButton")->isEnabled());
}

}  // namespace
}  // namespace tolvek
