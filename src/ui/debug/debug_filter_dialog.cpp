/*
 * A modal dialog that edits one TDebugFilter as text: a description, the code and mask as
 * hexadecimal words, and an action chosen by combo index. SetFilter fills the fields, and Filter
 * parses them back through ParseHexWord, throwing EError on bad text. accept runs Filter only as a
 * check, so OK keeps the dialog open until both words parse. The caller then reads the result with
 * Filter again.
 */
#include "ui/debug/debug_filter_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/error.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

TDebugFilterDialog::TDebugFilterDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Debug Filter"));
  setModal(true);

  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("descriptionEdit"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  code_ = new QLineEdit(this);
  code_->setObjectName(QStringLiteral("codeEdit"));
  code_->setFont(fixed);
  // Four characters is the most a 16-bit word needs, and ParseHexWord also rejects anything
  // longer.
  code_->setMaxLength(4);
  mask_ = new QLineEdit(this);
  mask_->setObjectName(QStringLiteral("maskEdit"));
  mask_->setFont(fixed);
  mask_->setMaxLength(4);
  action_ = new QComboBox(this);
  action_->setObjectName(QStringLiteral("actionBox"));
  action_->addItems({QStringLiteral("None"), QStringLiteral("Allow"), QStringLiteral("Deny")});

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Description:"), description_);
  form->addRow(QStringLiteral("&Code (hex):"), code_);
  form->addRow(QStringLiteral("&Mask (hex):"), mask_);
  form->addRow(QStringLiteral("&Action:"), action_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TDebugFilterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TDebugFilterDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // Starts from a default filter, so the fields never begin empty.
  SetFilter(TDebugFilter{});
}

void TDebugFilterDialog::SetFilter(const TDebugFilter& filter) {
  description_->setText(ToQt(filter.description));
  // "%.4X" pads to four upper-case digits, so a code of 0x2A is shown as "002A".
  code_->setText(ToQt(StrFormat("%.4X", filter.code)));
  mask_->setText(ToQt(StrFormat("%.4X", filter.mask)));
  // The combo items are in the order None, Allow, Deny, and the enum's value is used directly as
  // the index.
  action_->setCurrentIndex(static_cast<int>(filter.action));
  description_->setFocus();
  description_->selectAll();
}

bool TDebugFilterDialog::ParseHexWord(const std::string& text, uint16_t& value) {
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  // Only blanks and tabs at the ends are dropped. Text with no other character becomes empty and
  // is rejected, as are more than four digits.
  const std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (digits.empty() || digits.size() > 4) return false;
  unsigned result = 0;
  for (char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else return false;
    // At most four digits give at most 0xFFFF, so the cast below loses nothing. For example, " 2a
    // " gives 2 * 16 + 10 = 42.
    result = result * 16 + digit;
  }
  value = static_cast<uint16_t>(result);
  return true;
}

TDebugFilter TDebugFilterDialog::Filter() const {
  TDebugFilter filter;
  filter.description = FromQt(description_->text());
  const std::string code = FromQt(code_->text());
  const std::string mask = FromQt(mask_->text());
  if (!ParseHexWord(code, filter.code))
    throw EError(StrFormat("'%s' is not a valid hexadecimal code", code));
  if (!ParseHexWord(mask, filter.mask))
    throw EError(StrFormat("'%s' is not a valid hexadecimal mask", mask));
  // With no current item the index is -1, which is mapped to 0.
  filter.action = static_cast<TDebugFilterAction>(action_->currentIndex() < 0 ? 0 : action_->currentIndex());
  return filter;
}

void TDebugFilterDialog::accept() {
  try {
    // The filter is built only to see whether it throws. Its value is dropped, and the caller
    // reads it again with Filter.
    Filter();
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
    return;
  }
  QDialog::accept();
}

}  // namespace tolvek
