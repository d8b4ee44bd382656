// What the window tests share: one QApplication on the offscreen platform, a user interface
// that records what the windows ask and show, and event processing while waiting.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace tolvek::testing {

// The application object, made on first use.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "test_ui_debug";
  static char* argv[] = {name, nullptr};
  // Run by hand the tests still need no display.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Declared as a fixture's first member, so the application exists before the windows.
struct TTestApplication {
  TTestApplication() { TestApplication(); }
};

// Processes events until `condition` holds; false after `timeoutMs`.
inline bool ProcessUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Records errors and beeps; answers the save dialog with `saveName`.
class TRecordingUserInterface : public THeadlessUserInterface {
public:
  TRecordingUserInterface() {
    SetQuiet(true);
    SetUserInterface(this);
  }
  ~TRecordingUserInterface() override { SetUserInterface(nullptr); }

  void ShowMessage(const std::string& text, TMsgDlgType) override { messages.push_back(text); }
  void MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton,
                  TButtonAnswer done) override {
    messages.push_back(text);
    THeadlessUserInterface::MessageBox(text, type, buttons, defaultButton, std::move(done));
  }
  // Answers later, as a user would: the test calls AnswerSave.
  void SaveFileDialog(const std::string&, const std::vector<TFileFilter>& filters, const std::string&,
                      TFileAnswer done) override {
    saveFilters = filters;
    pendingSave = std::move(done);
  }
  // Answers the open save dialog with saveName.
  void AnswerSave() {
    TFileAnswer done = std::exchange(pendingSave, nullptr);
    if (done) done(saveName);
  }
  void Beep() override { ++beeps; }

  std::vector<std::string> messages;
  std::vector<TFileFilter> saveFilters;
  std::optional<std::string> saveName;
  TFileAnswer pendingSave;
  int beeps = 0;
};

// With TOLVEK_SCREENSHOT_DIR set, saves the window's picture there as `name` (the user guide's
// pictures are made this way); without it, nothing.
inline void SaveScreenshot(QWidget& widget, const char* name) {
  const char* dir = std::getenv("TOLVEK_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QApplication::processEvents();
  if (!widget.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromLatin1(name)))
    ADD_FAILURE() << "cannot save " << name;
}

// The child of `parent` with that object name.
template <class T>
T* Child(const QObject& parent, const char* name) {
  return parent.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace tolvek::testing
