// The loader's progress dialog as a port: the service tells it what the current client is doing,
// the desktop build shows it as a non-modal window (an action line, a progress bar, a log list
// and one button), and a run without windows writes the log lines to the debug log.
//
// Everything is called on the main scheduler's thread. The dialog never blocks.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvek {

class TLoaderDialog {
public:
  virtual ~TLoaderDialog() = default;

  // A client's turn begins: caption, empty action text, empty log, progress 0, button "Abort";
  // the dialog is shown.
  virtual void ShowForClient(const std::string& caption) = 0;
  virtual void SetActionText(const std::string& text) = 0;
  // 0..100.
  virtual void SetProgress(int percent) = 0;
  // Appends a line to the log and scrolls to it.
  virtual void AddLogText(const std::string& text) = 0;
  // "Abort" while a client's turn runs, "Close" after it.
  virtual void SetButtonCaption(const std::string& caption) = 0;
  virtual void Hide() = 0;

  // The button was pressed; set by the service.
  std::function<void()> OnButton;
};

using TLoaderDialogFactory = std::function<std::unique_ptr<TLoaderDialog>()>;

// Installs the factory the services make their dialog with (nullptr: the headless dialog).
void SetLoaderDialogFactory(TLoaderDialogFactory factory);
// A dialog from the installed factory, or the headless one.
std::unique_ptr<TLoaderDialog> NewLoaderDialog();

// Without windows: the log lines go to the debug log as information, after the caption; the
// state is kept so that tests can read it.
class THeadlessLoaderDialog : public TLoaderDialog {
public:
  void ShowForClient(const std::string& caption) override;
  void SetActionText(const std::string& text) override { ActionText = text; }
  void SetProgress(int percent) override { Progress = percent; }
  void AddLogText(const std::string& text) override;
  void SetButtonCaption(const std::string& caption) override { ButtonCaption = caption; }
  void Hide() override { Visible = false; }

  std::string Caption;
  std::string ActionText = "Loading ...";
  int Progress = 0;
  std::string Log;  // the lines, each ended by LF
  std::string ButtonCaption;
  bool Visible = false;
};

}  // namespace tolvek
