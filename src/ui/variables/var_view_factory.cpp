// The variable view factories.
#include "ui/variables/var_view_factory.h"

#include "devices/view_factory_registry.h"
#include "ui/variables/var_app_view_form.h"
#include "ui/variables/var_dir_view_form.h"
#include "variables/variable_manager.h"

namespace tolvek {

// The factory is registered under the list view kind for as long as it exists.
TVarListViewFactory::TVarListViewFactory() { ViewFactories().Register(TVariableManager::kListViewKind, this); }

TVarListViewFactory::~TVarListViewFactory() {
  // The kind is unregistered only while the registry still maps it to this factory, so a factory
  // registered later under the same kind is kept. The views it made are then destroyed.
  if (ViewFactories().Find(TVariableManager::kListViewKind) == this) ViewFactories().Unregister(TVariableManager::kListViewKind);
  DestroyViews();
}

// Each call makes a new, separate view.
std::unique_ptr<TApplicationView> TVarListViewFactory::CreateView() { return std::make_unique<TVarAppViewForm>(); }

TVarDirViewFactory::TVarDirViewFactory() { ViewFactories().Register(TVariableManager::kSectionViewKind, this); }

TVarDirViewFactory::~TVarDirViewFactory() {
  if (ViewFactories().Find(TVariableManager::kSectionViewKind) == this)
    ViewFactories().Unregister(TVariableManager::kSectionViewKind);
  DestroyViews();
}

std::unique_ptr<TApplicationView> TVarDirViewFactory::CreateView() { return std::make_unique<TVarDirViewForm>(); }

}  // namespace tolvek
