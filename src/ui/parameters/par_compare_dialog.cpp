// The compare dialog.
#include "ui/parameters/par_compare_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>


#include "parameters/parameter_service.h"
#include "ui/qt_text.h"

namespace tolvek {

// Copies only the file's tree name and items into file_, which Apply later uses as the file side.
// Without a service the third column is headed "Second file" and no apply buttons are made, so the
// dialog only shows the rows.
TParCompareDialog::TParCompareDialog(std::vector<TCompareRow> rows, const TParameterTreeData& file,
                                     TParameterService* service, const std::string& caption, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)), service_(service) {
  setObjectName(QStringLiteral("ParCompareDialog"));
  setWindowTitle(ToQt(caption));
  file_.TreeName = file.TreeName;
  file_.Items = file.Items;
  auto* layout = new QVBoxLayout(this);
  summary_ = new QLabel(this);
  layout->addWidget(summary_);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("File"),
                          ToQt(service ? "Drive" : "Second file"), QStringLiteral("State")});
  list_->setRootIsDecorated(false);
  list_->header()->setStretchLastSection(true);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  // Makes a push button in the button row whose click runs the given function; the helper captures
  // the constructor's locals by reference and is used only there.
  auto button = [&](const char* text, std::function<void()> run) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    QObject::connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
    buttons->addWidget(b);
    return b;
  };
  if (service_) {
    button("Apply All Differences", [this] { Apply(true); });
    button("Apply Ticked", [this] { Apply(false); });
  }
  button("Save CSV...", [this] {
    UserInterface().SaveFileDialog("Save Differences", {{"CSV File (*.csv)", "*.csv"}}, "differences.csv",
                                   guard_.Guard([this](std::optional<std::string> name) {
                                     if (name) SaveCsv(*name);
                                   }));
  });
  buttons->addStretch(1);
  button("Close", [this] { close(); });
  layout->addLayout(buttons);
  // A tick in column 0 is copied through shown_ to the row behind that list line. Fill blocks
  // signals while it builds, so only the user's clicks and SetTicked arrive here.
  QObject::connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    const int line = list_->indexOfTopLevelItem(item);
    if (line >= 0 && line < static_cast<int>(shown_.size()))
      rows_[static_cast<size_t>(shown_[static_cast<size_t>(line)])].Ticked = item->checkState(0) == Qt::Checked;
  });
  resize(760, 420);
  Fill();
}

// Lists only the rows that differ, in rows_ order, and records each one's rows_ index in shown_;
// for example, 3 differing rows out of 120 give three lines and the summary "3 of 120 parameters
// differ".
void TParCompareDialog::Fill() {
  const QSignalBlocker block(list_);
  list_->clear();
  shown_.clear();
  int differences = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TCompareRow& row = rows_[i];
    if (!row.Different()) continue;
    ++differences;
    std::string state = CompareStatusText(row.Status);
    if (!row.Reason.empty()) state += ": " + row.Reason;
    auto* item = new QTreeWidgetItem({ToQt(row.Caption), ToQt(row.First), ToQt(row.Second), ToQt(state)});
    item->setToolTip(0, ToQt(row.Name));
    // Only rows with status Differs, in a dialog with a service, can be ticked; every other shown
    // row is greyed and has no check box.
    if (service_ && row.Status == TCompareStatus::Differs) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, row.Ticked ? Qt::Checked : Qt::Unchecked);
    } else {
      item->setForeground(0, list_->palette().color(QPalette::Disabled, QPalette::Text));
    }
    list_->addTopLevelItem(item);
    shown_.push_back(static_cast<int>(i));
  }
  for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
  summary_->setText(ToQt(std::to_string(differences) + " of " + std::to_string(rows_.size()) +
                         " parameters differ"));
}

// Takes a rows_ index, not a list line. Setting the check state fires itemChanged, which updates
// rows_; rows without a check box are left as they are.
void TParCompareDialog::SetTicked(int row, bool ticked) {
  for (size_t line = 0; line < shown_.size(); ++line)
    if (shown_[line] == row) {
      QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(line));
      if (item->flags() & Qt::ItemIsUserCheckable) item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// Refuses with a beep while there is no service or the shared configuration data is busy or not
// idle, so two loads never overlap.
bool TParCompareDialog::Apply(bool all) {
  TParameterTreeData& data = TParameterTreeData::Instance();
  if (!service_ || data.Busy || !data.Idle()) {
    UserInterface().Beep();
    return false;
  }
  // Works on a copy, so "Apply All Differences" ticks every Differs row for this write without
  // changing the ticks the user sees.
  std::vector<TCompareRow> chosen = rows_;
  if (all)
    for (TCompareRow& row : chosen) row.Ticked = row.Status == TCompareStatus::Differs;
  try {
    TickedItems(chosen, file_, data);
    // Busy is set only after the items were picked, and the catch clears it again if anything
    // throws; the answer clears the shared data and closes the dialog.
    data.Busy = true;
    data.SetData(*service_, guard_.Guard([this, &data] {
      data.Busy = false;
      std::string text;
      for (const TParameterMismatch& miss : data.NotApplied)
        text += "\r" + miss.Caption + ": " + miss.Found + " instead of " + miss.Wanted;
      const std::string count = std::to_string(data.Written.size());
      if (text.empty()) UserInterface().ShowMessage(count + " parameters written.", TMsgDlgType::mtInformation);
      else UserInterface().ShowMessage("The drive did not keep these values:" + text, TMsgDlgType::mtWarning);
      data.Clear();
      close();
    }));
  } catch (const std::exception& failure) {
    data.Busy = false;
    UserInterface().ShowError(failure.what());
    return false;
  }
  return true;
}

void TParCompareDialog::SaveCsv(const std::string& fileName) {
  try {
    WriteCompareCsv(rows_, fileName);
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

}  // namespace tolvek
