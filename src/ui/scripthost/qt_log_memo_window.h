// The "LogMemo" window on the desktop: a top-level window with its own task-bar button holding a
// plain and a rich text editor (one visible), a progress panel (action text and progress bar)
// and a status bar with one panel. It shows the state its base keeps; the user's close asks the
// script object what to do, and once the object has let it go the window frees itself.
#pragma once

#include <QPointer>
#include <QWidget>

#include "scripthost/log_memo_window.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTextEdit;

namespace tolvek {

class TQtLogMemoWindow;

class TLogMemoForm : public QWidget {
  Q_OBJECT
public:
  explicit TLogMemoForm(TQtLogMemoWindow& owner);
  QPlainTextEdit* Plain() const { return plain_; }
  QTextEdit* Rich() const { return rich_; }
  QWidget* ProgressPanel() const { return progressPanel_; }
  QLabel* ActionLabel() const { return action_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QStatusBar* StatusBar() const { return status_; }
  // The window's owner is gone: the next close frees the window.
  void Orphan() { owner_ = nullptr; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TQtLogMemoWindow* owner_;
  QPlainTextEdit* plain_;
  QTextEdit* rich_;
  QWidget* progressPanel_;
  QLabel* action_;
  QProgressBar* progress_;
  QStatusBar* status_;
};

class TQtLogMemoWindow final : public TLogMemoWindow {
public:
  TQtLogMemoWindow();
  ~TQtLogMemoWindow() override;

  void LetGo(bool remain) override;
  TLogMemoForm* Form() const { return form_.data(); }
  // Called by the form when the user closes it.
  void UserClose();

protected:
  void Changed(TPart part) override;

private:
  QPointer<TLogMemoForm> form_;
};

// The factory the desktop build installs with SetLogMemoWindowFactory.
TLogMemoWindow* NewQtLogMemoWindow();

}  // namespace tolvek
