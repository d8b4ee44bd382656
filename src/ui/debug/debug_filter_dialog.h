// The dialog that edits one debug filter: description, code and mask as hexadecimal text, and
// the action.
#pragma once

#include <QDialog>

#include "runtime/debug_filter.h"

class QComboBox;
class QLineEdit;

namespace tolvek {

class TDebugFilterDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDebugFilterDialog(QWidget* parent = nullptr);

  // Fills the fields from `filter`.
  void SetFilter(const TDebugFilter& filter);
  // The filter the fields describe; fails (EError) when code or mask is not hexadecimal text of
  // at most four digits.
  TDebugFilter Filter() const;

  // Closes with OK only when the fields make a filter; otherwise says why and stays open.
  void accept() override;

  // 0..FFFF from one to four hexadecimal digits (blanks around are ignored); false otherwise.
  static bool ParseHexWord(const std::string& text, uint16_t& value);

private:
  QLineEdit* description_;
  QLineEdit* code_;
  QLineEdit* mask_;
  QComboBox* action_;
};

}  // namespace tolvek
