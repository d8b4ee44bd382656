/*
 * Lists each entry of the object registry with its name, type, version and revision in a flat
 * four-column tree inside a top-level window. Refresh throws away all rows and rebuilds them from
 * the registry. It runs on construction, on each show and when the Refresh button is pressed.
 */
#include "ui/debug/info_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "runtime/object_registry.h"
#include "ui/qt_text.h"

namespace tolvek {

TInfoWindow::TInfoWindow(TObjectRegistryManager& registry, QWidget* parent)
    : QWidget(parent, Qt::Window), registry_(registry) {
  setWindowTitle(QStringLiteral("Info Window"));
  resize(480, 260);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("registryList"));
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Version"),
                          QStringLiteral("Revision")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  // Columns size to their contents, so long names widen the columns instead of being cut off.
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(refresh);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  Refresh();
}

void TInfoWindow::showEvent(QShowEvent* event) {
  Refresh();
  QWidget::showEvent(event);
}

void TInfoWindow::Refresh() {
  list_->clear();
  for (int i = 0; i < registry_.Count(); ++i) {
    const TObjectRegistryItem& item = registry_.Item(i);
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, ToQt(item.name));
    row->setText(1, ToQt(item.type));
    row->setText(2, QString::number(item.version));
    row->setText(3, QString::number(item.revision));
    // Version and revision are numbers, so they are right-aligned to keep their digits in line.
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
}

}  // namespace tolvek
