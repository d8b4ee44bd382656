// The number dialog of the curve windows: a caption, a label and a spin edit between a minimum
// and a maximum, OK and Cancel. Leaving the spin edit with a value outside the range shows
// "Value is too large. Max value is <max>" (or "too small", "Min value is <min>"), sets the
// bound and keeps the focus; Return in the spin edit is swallowed. It is shown without an event
// loop of its own: the answer comes through the completion (no value on Cancel). GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QSpinBox;

namespace tolvek {

class TBtnRightDlg : public QDialog {
  Q_OBJECT
public:
  using TAnswer = std::function<void(std::optional<int> value)>;

  explicit TBtnRightDlg(QWidget* parent = nullptr);

  // Shows the dialog; `done` gets the value on OK, nothing on Cancel. The dialog frees itself.
  static TBtnRightDlg* Ask(QWidget* parent, const std::string& caption, const std::string& label, int value,
                           int maximum, int minimum, TAnswer done);

  QSpinBox& SpinEdit() const { return *spin_; }
  QLabel& Label() const { return *label_; }
  // The range check of leaving the spin edit; false (and the text shown) when it was outside.
  bool CheckRange();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* label_;
  QSpinBox* spin_;
  int minimum_ = 0, maximum_ = 0;
  TAnswer done_;
};

}  // namespace tolvek
