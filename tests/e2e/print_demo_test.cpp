// The installed printing demo run by the program: with windows, the print dialog is answered
// as a user answers it ("Print to File (PDF)" and a file name) and the PDF is read back with
// the poppler tools; without windows there is no printer, "CreateDoc" gives false and the
// program still ends with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tolvek_process.h"

#ifdef TOLVEK_E2E_WITH_WINDOWS
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrintDialog>
#include <QTimer>

#include "ui/desktop_application.h"
#endif

namespace tolvek {
namespace {

namespace fs = std::filesystem;

const std::string kScript = TOLVEK_BIN_DIR "/Scripts/Print.sct";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

bool HaveTool(const char* name) { return !RunCommand(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// A scratch directory the program runs in; removed afterwards.
class TScratchDir {
public:
  explicit TScratchDir(const char* what)
      : path_(fs::temp_directory_path() / ("tolvek_print_" + std::to_string(::getpid()) + "_" + what)) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

TEST(PrintDemo, WithoutWindowsCreateDocGivesFalseAndTheProgramEndsWell) {
  TScratchDir dir("noform");
  const fs::path log = dir.Path() / "debug.log";
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  // No drive: the configuration's automatic login fails on its own, which the script must not mind.
  testing::TTolvekProcess run({"-NoForm", "-NoAuto", "-Script:" + kScript, "-DebugLog:" + log.string()},
                              {{"TOLVEK_PORT_COM1", "/nonexistent/tty"}});
  fs::current_path(previous);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("print: no printer chosen, nothing printed"), std::string::npos) << text;
  EXPECT_EQ(text.find("print: document printed"), std::string::npos) << text;
}

#ifdef TOLVEK_E2E_WITH_WINDOWS

// What the user does while the windowed program runs: answers the print dialog with a PDF
// file, waits for the script to say it printed, and closes the main window. Driven by a timer
// made as soon as the program has made its Qt application.
struct TUserAtTheDialog {
  std::string pdf;
  fs::path log;
  bool answered = false;
  bool printed = false;
  bool refused = false;  // the script found no printer
  bool timedOut = false;
  QElapsedTimer clock;

  void Step() {
    if (clock.elapsed() > 60000) {
      timedOut = true;
      QApplication::quit();
      return;
    }
    if (printed || refused) return;
    const std::string text = ReadText(log);
    printed = text.find("print: document printed") != std::string::npos;
    refused = text.find("print: no printer chosen") != std::string::npos;
    if (printed || refused) {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) widget->close();
      return;
    }
    if (answered) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QPrintDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      // The last entry of the printer list is the PDF file; the dialog prints there when it
      // is the current one.
      auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
      auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
      if (!printers || !fileName) continue;
      printers->setCurrentIndex(printers->count() - 1);
      fileName->setText(QString::fromStdString(pdf));
      dialog->accept();
      answered = true;
    }
  }
};

TUserAtTheDialog* user = nullptr;

void StartUser() {
  user->clock.start();
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] { user->Step(); });
  timer->start(50);
}

TEST(PrintDemo, WithWindowsTheScriptPrintsToThePdfFileChosenInTheDialog) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("TOLVEK_HOME", TOLVEK_BIN_DIR, 1);
  ::setenv("TOLVEK_PORT_COM1", "/nonexistent/tty", 1);
  TScratchDir dir("windows");
  TUserAtTheDialog answers;
  answers.pdf = (dir.Path() / "record.pdf").string();
  answers.log = dir.Path() / "debug.log";
  user = &answers;
  qAddPreRoutine(StartUser);

  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  std::vector<std::string> args = {"-NoAuto", "-Script:" + kScript, "-DebugLog:" + answers.log.string()};
  static char name[] = "tolvek";
  std::vector<char*> argv = {name};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size()) + 1;
  const int status = RunDesktopApplication(argc, argv.data(), args);
  fs::current_path(previous);
  user = nullptr;
  ::unsetenv("TOLVEK_PORT_COM1");
  ::unsetenv("TOLVEK_HOME");

  ASSERT_FALSE(answers.timedOut) << "dialog answered: " << answers.answered << "\n" << ReadText(answers.log);
  EXPECT_FALSE(answers.refused) << "the windowed program offered the script no printer";
  EXPECT_TRUE(answers.printed);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(answers.pdf));
  const std::string info = RunCommand("pdfinfo '" + answers.pdf + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
  const std::string text = RunCommand("pdftotext -layout '" + answers.pdf + "' -");
  for (const char* words : {"Tolvek commissioning record", "Drive settings checked and accepted.", "Axis", "3000",
                            "Printed by the Print demo script"})
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
}

#endif

}  // namespace
}  // namespace tolvek
