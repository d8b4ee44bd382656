// The profile windows: the list of a profile service's profiles ("Profile Manager": caption the
// name, column the number) with "Add new Profile" (the "New Profile" dialog, shown without a
// loop of its own) and "Join Profiles", and the edit view of one profile, which shows its name.
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/application_view.h"
#include "ui/devices/qt_view_control.h"

class QDialog;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace tolvek {

class TProfileService;
class TServiceClient;

class TProfileListViewForm : public TApplicationView {
public:
  TProfileListViewForm();
  ~TProfileListViewForm() override;
  void Bind(TProfileService* service);
  QWidget& Panel() const { return *panel_; }
  QTreeWidget& List() const { return *list_; }
  // Opens "New Profile"; OK adds a profile named as typed.
  void AddNewProfile();
  QDialog* NewProfileDialog() const { return dialog_; }
  QLineEdit* NewProfileName() const { return name_; }
  void Rebuild();

private:
  QWidget* panel_;
  QTreeWidget* list_;
  QLabel* status_;
  QDialog* dialog_ = nullptr;
  QLineEdit* name_ = nullptr;
  TProfileService* service_ = nullptr;
  std::unique_ptr<TServiceClient> client_;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
};

class TProfileEditViewForm : public TApplicationView {
public:
  TProfileEditViewForm();
  QWidget& Panel() const { return *panel_; }

private:
  QWidget* panel_;
  QLabel* caption_;
  QLabel* status_;
  std::unique_ptr<TQtViewControl> panelControl_, statusControl_;
};

}  // namespace tolvek
