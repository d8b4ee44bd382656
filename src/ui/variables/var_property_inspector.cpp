// The property inspector of the variable views.
#include "ui/variables/var_property_inspector.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/user_interface.h"
#include "ui/qt_text.h"
#include "variables/property_list.h"

namespace tolvek {

// The Qt::Tool flag makes the inspector a separate tool window over its parent rather than a child
// widget.
TVarPropertyInspector::TVarPropertyInspector(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("VarPropertyInspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  table_ = new QTableWidget(0, 2, this);
  table_->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  layout->addWidget(table_);
  resize(320, 300);
  QObject::connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) {
    // Changes made while Refresh fills the table are ignored, and so are changes in the name
    // column.
    if (filling_ || column != 1) return;
    SetValue(row, FromQt(table_->item(row, 1)->text()));
  });
}

void TVarPropertyInspector::SetList(TPropertyList* list) {
  list_ = list;
  // A nullptr list clears the title and, through Refresh, every row.
  setWindowTitle(list ? ToQt(list->Title) : QString());
  Refresh();
}

void TVarPropertyInspector::Refresh() {
  filling_ = true;
  // A list with 14 properties shows only its first 10.
  const int count = list_ ? std::min(list_->Count(), TPropertyList::kMaxShown) : 0;
  table_->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    TPropertyItem& item = list_->At(i);
    auto* name = new QTableWidgetItem(ToQt(item.Name));
    name->setFlags(Qt::ItemIsEnabled);
    table_->setItem(i, 0, name);
    std::string text;
    try {
      // A getter that throws puts its message in the cell instead of stopping the fill.
      text = item.GetText();
    } catch (const std::exception& failure) {
      text = failure.what();
    }
    auto* value = new QTableWidgetItem(ToQt(text));
    // Read-only values can be neither selected nor edited.
    value->setFlags(item.ReadOnly ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
    if (item.ReadOnly) value->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    // For a combo editor, the choices appear only as a tooltip; the cell is still edited as plain
    // text.
    if (item.Editor == "COMBO") value->setToolTip(ToQt(item.Choices));
    table_->setItem(i, 1, value);
  }
  filling_ = false;
}

bool TVarPropertyInspector::SetValue(int row, const std::string& text) {
  // The bound is the list's Count, not kMaxShown, so tests can set properties that are not shown.
  if (!list_ || row < 0 || row >= list_->Count()) return false;
  TPropertyItem& item = list_->At(row);
  // A read-only property is refused without a message.
  bool accepted = !item.ReadOnly;
  if (accepted) {
    try {
      item.SetText(text);
    } catch (const std::exception& failure) {
      accepted = false;
      UserInterface().ShowError(failure.what());
    }
  }
  // Refreshing after every attempt puts the property's current value back into the cell when the
  // text was refused.
  Refresh();
  return accepted;
}

}  // namespace tolvek
