// The loader service's progress dialog as a Qt window: a read-only action line, a progress bar,
// a log list that scrolls to each new line, and one button ("Abort" during a turn, "Close"
// after it). It is not modal: the transfer goes on behind it, and closing it only hides it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "loader/loader_dialog.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tolvek {

class TLoaderDialogForm : public QWidget {
  Q_OBJECT
public:
  explicit TLoaderDialogForm(QWidget* parent = nullptr);

  QLineEdit* ActionLine() const { return action_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QListWidget* LogList() const { return log_; }
  QPushButton* Button() const { return button_; }

signals:
  void ButtonPressed();

private:
  QLineEdit* action_;
  QProgressBar* progress_;
  QListWidget* log_;
  QPushButton* button_;
};

// The port's Qt side: owns its window (deleted with it).
class TQtLoaderDialog final : public TLoaderDialog {
public:
  TQtLoaderDialog();
  ~TQtLoaderDialog() override;

  void ShowForClient(const std::string& caption) override;
  void SetActionText(const std::string& text) override;
  void SetProgress(int percent) override;
  void AddLogText(const std::string& text) override;
  void SetButtonCaption(const std::string& caption) override;
  void Hide() override;

  TLoaderDialogForm* Form() const { return form_.data(); }

private:
  QPointer<TLoaderDialogForm> form_;
};

// The factory the desktop build installs with SetLoaderDialogFactory.
std::unique_ptr<TLoaderDialog> NewQtLoaderDialog();

}  // namespace tolvek
