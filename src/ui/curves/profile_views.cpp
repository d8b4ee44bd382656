// The profile windows.
#include "ui/curves/profile_views.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "comm/service_client.h"
#include "curves/profile_service.h"
#include "devices/model_item.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

// Builds the "ProfileManager" panel: a toolbar, then the two-column list. The panel and the status
// label are handed to the view framework through the two TQtViewControl wrappers.
TProfileListViewForm::TProfileListViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("ProfileManager"));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QToolBar(panel_);
  QObject::connect(tools->addAction(QStringLiteral("Add new Profile")), &QAction::triggered, panel_,
                   [this] { AddNewProfile(); });
  QObject::connect(tools->addAction(QStringLiteral("Join Profiles")), &QAction::triggered, panel_,
                   [] { UserInterface().ShowMessage("JoinProfilesExe", TMsgDlgType::mtInformation); });
  // Loading, saving, uploading, downloading, removing and editing profiles are not offered by
  // the drives yet: their actions are there and do nothing.
  for (const char* name : {"Load", "Save", "Upload", "Download", "Remove", "Edit"}) tools->addAction(name);
  layout->addWidget(tools);
  list_ = new QTreeWidget(panel_);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Nbr")});
  list_->setRootIsDecorated(false);
  layout->addWidget(list_, 1);
  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  // On activation the form binds to the owner of its item when that owner is a TProfileService.
  // With no item, or another kind of owner, it binds to nothing, which empties the list.
  OnNotification = [this](int code) {
    if (code == vnActivated) Bind(Item() ? dynamic_cast<TProfileService*>(Item()->Owner()) : nullptr);
    else if (code == vnDeactivated) Bind(nullptr);
  };
}

// The client is dropped before the other members go, because its OnUpdate calls Rebuild, and
// Rebuild uses list_ and service_.
TProfileListViewForm::~TProfileListViewForm() { client_.reset(); }

void TProfileListViewForm::Bind(TProfileService* service) {
  // The old client goes first, so an update from the previous service cannot rebuild the list once
  // service_ has changed.
  client_.reset();
  service_ = service;
  if (service_) {
    client_ = std::make_unique<TServiceClient>();
    client_->OnUpdate = [this](TServiceClient&) { Rebuild(); };
    client_->Connect(service_->Provider());
  }
  // Rebuild runs in both cases, so binding to nullptr also clears the rows shown.
  Rebuild();
}

// Refills the list from scratch on each call. Row i shows profile i's name and the number i + 1,
// so the first profile is numbered 1.
void TProfileListViewForm::Rebuild() {
  list_->clear();
  if (!service_) return;
  for (int i = 0; i < service_->ProfileCount(); ++i) {
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, ToQt(service_->ProfileAt(i).Name()));
    row->setText(1, QString::number(i + 1));
  }
}

void TProfileListViewForm::AddNewProfile() {
  // Nothing happens when no service is bound, or while a "New Profile" dialog is already open,
  // since only one exists at a time.
  if (!service_ || dialog_) return;
  dialog_ = new QDialog(panel_);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->setWindowTitle(QStringLiteral("New Profile"));
  auto* form = new QFormLayout(dialog_);
  form->addRow(new QLabel(QStringLiteral("Define Name and Type of new profile:")));
  // The line edit gets the dialog as its parent through the form layout, so it is freed with the
  // dialog.
  name_ = new QLineEdit(QStringLiteral("NewProfile"));
  form->addRow(QStringLiteral("Name:"), name_);
  form->addRow(QStringLiteral("X-Axis:"), new QLabel(QStringLiteral("Time")));
  form->addRow(QStringLiteral("Y-Axis:"), new QLabel(QStringLiteral("Position")));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog_, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::reject);
  // The typed name is read before dialog_ and name_ are cleared. After finished, WA_DeleteOnClose
  // deletes the dialog along with the line edit.
  QObject::connect(dialog_, &QDialog::finished, panel_, [this](int result) {
    const std::string name = FromQt(name_->text());
    dialog_ = nullptr;
    name_ = nullptr;
    // Cancel adds nothing. Neither does OK if the form was unbound while the dialog was open.
    if (result != QDialog::Accepted || !service_) return;
    try {
      service_->AddProfile(name);
    } catch (const std::exception& failure) {
      // When AddProfile fails, its message is the only effect.
      UserInterface().ShowError(failure.what());
    }
  });
  dialog_->open();
}

TProfileEditViewForm::TProfileEditViewForm() {
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("ProfileEdit"));
  auto* layout = new QVBoxLayout(panel_);
  caption_ = new QLabel(panel_);
  layout->addWidget(caption_);
  layout->addStretch(1);
  status_ = new QLabel;
  panelControl_ = std::make_unique<TQtViewControl>(panel_, true);
  statusControl_ = std::make_unique<TQtViewControl>(status_, true);
  SetPanel(*panelControl_);
  SetStatusBar(*statusControl_);
  OnNotification = [this](int code) {
    // The caption is set only on activation, from the item's caption. Deactivation leaves it as it
    // was.
    if (code == vnActivated && Item()) caption_->setText(ToQt("Profile " + Item()->Caption()));
  };
}

}  // namespace tolvek
