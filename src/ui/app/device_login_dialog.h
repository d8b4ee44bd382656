// The device login window: draws the login dialog's logic (its lists, edits and enabling rule)
// and hands the user's edits and selections back to it. It opens without blocking anyone; OK
// asks the logic and keeps the window open while the logic refuses.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QLabel;

namespace tolvek {

class TDeviceLoginDialog;

class TQtDeviceLoginDialog : public QDialog {
  Q_OBJECT
public:
  // Draws `logic` (not owned; it outlives the window).
  explicit TQtDeviceLoginDialog(TDeviceLoginDialog& logic, QWidget* parent = nullptr);

  // Shows the prepared logic and returns at once; `done` is called once, with whether the
  // dialog closed with an accepted OK.
  void Open(std::function<void(bool ok)> done);

  // OK: the edits go to the logic, which decides whether the dialog may close.
  void accept() override;

  QComboBox* ProfileList() const { return profiles_; }
  QComboBox* PortList() const { return ports_; }
  QComboBox* TypeList() const { return types_; }
  QLineEdit* CaptionEdit() const { return caption_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }

private:
  void FillLists();
  void ApplyEnabling();
  void Finished(int result);

  TDeviceLoginDialog& logic_;
  QLineEdit* caption_;
  QComboBox* profiles_;
  QComboBox* ports_;
  QComboBox* types_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* hint_;
  std::function<void(bool ok)> done_;
  bool filling_ = false;
};

}  // namespace tolvek
