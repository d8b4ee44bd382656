// The factories of the variable views, registered with the process's view factories under the
// variable manager's kinds for as long as they exist: section items show a TVarAppViewForm,
// the variable service's item a TVarDirViewForm.
#pragma once

#include <memory>

#include "devices/application_view.h"

namespace tolvek {

class TVarListViewFactory : public TApplicationViewFactory {
public:
  TVarListViewFactory();
  ~TVarListViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

class TVarDirViewFactory : public TApplicationViewFactory {
public:
  TVarDirViewFactory();
  ~TVarDirViewFactory() override;

protected:
  std::unique_ptr<TApplicationView> CreateView() override;
};

}  // namespace tolvek
