// The section list view.
#include "ui/variables/var_dir_view_form.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "comm/service_client.h"
#include "devices/model_item.h"
#include "ui/qt_text.h"
#include "variables/var_dir.h"
#include "variables/variable_service.h"

namespace tolvek {

TVarDirViewForm::TVarDirViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("VarDirViewForm"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  toolBar_ = new QToolBar(panel_);
  QAction* addAction = toolBar_->addAction(QStringLiteral("Add Section"));
  deleteAction_ = toolBar_->addAction(QStringLiteral("Delete Section"));
  QObject::connect(addAction, &QAction::triggered, panel_, [this] { AddSection(); });
  QObject::connect(deleteAction_, &QAction::triggered, panel_, [this] { DeleteSection(); });
  layout->addWidget(toolBar_);
  list_ = new QTreeWidget(panel_);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Section"), QStringLiteral("Attributes")});
  list_->setRootIsDecorated(false);
  list_->setColumnWidth(0, 220);
  QObject::connect(list_, &QTreeWidget::currentItemChanged, panel_, [this] { deleteAction_->setEnabled(DeleteEnabled()); });
  layout->addWidget(list_, 1);
  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) { Notified(code); };
}

TVarDirViewForm::~TVarDirViewForm() { client_.reset(); }

void TVarDirViewForm::Notified(int code) {
  if (code == vnActivated) {
    service_ = Item() ? dynamic_cast<TVariableService*>(Item()->Owner()) : nullptr;
    if (!client_) {
      client_ = std::make_unique<TServiceClient>();
      client_->OnUpdate = [this](TServiceClient&) {
        if (service_ && (service_->ChangeFlags & 0x08)) Rebuild();
      };
    }
    if (service_ && !client_->Connected()) client_->Connect(service_->Provider());
    Rebuild();
  } else if (code == vnDeactivated) {
    if (client_) client_->Disconnect();
    service_ = nullptr;
    Rebuild();
  }
}

void TVarDirViewForm::AddSection() {
  if (!service_) return;
  UserInterface().TextDialog("Create New Variable Section", "Section name:", "",
                             guard_.Guard([this](std::optional<std::string> name) {
                               if (name && !name->empty()) AddSectionNamed(*name);
                             }));
}

void TVarDirViewForm::AddSectionNamed(const std::string& name) {
  if (service_) service_->QueueJob(TVariableJob::jtCreateSection, name);
}

bool TVarDirViewForm::DeleteEnabled() const {
  if (!service_ || !list_->currentItem()) return false;
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  return row >= 0 && row < service_->DirCount() && !(service_->GetDirItem(row).Flags & dfSystem);
}

void TVarDirViewForm::DeleteSection() {
  if (!DeleteEnabled()) return;
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  service_->QueueJob(TVariableJob::jtDeleteSection, service_->GetDirName(row));
}

void TVarDirViewForm::SelectRow(int row) {
  if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
}

std::vector<std::vector<std::string>> TVarDirViewForm::ShownRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    rows.push_back({FromQt(list_->topLevelItem(i)->text(0)), FromQt(list_->topLevelItem(i)->text(1))});
  return rows;
}

void TVarDirViewForm::Rebuild() {
  list_->clear();
  for (int i = 0; service_ && i < service_->DirCount(); ++i) {
    TDirItem& dir = service_->GetDirItem(i);
    if (dir.Flags & dfDeleted) continue;
    std::string attributes;
    if (dir.Flags & dfSystem) attributes += "S";
    if (dir.Flags & dfParameters) attributes += "P";
    list_->addTopLevelItem(new QTreeWidgetItem({ToQt(dir.Name), ToQt(attributes)}));
  }
  deleteAction_->setEnabled(DeleteEnabled());
  status_->setText(ToQt(std::to_string(list_->topLevelItemCount()) + " sections"));
}

}  // namespace tolvek
