// The parameter view factory.
#include "ui/parameters/par_view_factory.h"

#include "devices/view_factory_registry.h"
#include "parameters/parameter_manager.h"
#include "ui/parameters/par_app_view_form.h"

namespace tolvek {

TParViewFactory::TParViewFactory() { ViewFactories().Register(TParameterManager::kViewKind, this); }

TParViewFactory::~TParViewFactory() {
  // Unregisters only while the registry still points at this factory, so a factory registered
  // later under the same kind keeps its place; the views this factory made are destroyed
  // afterwards.
  if (ViewFactories().Find(TParameterManager::kViewKind) == this) ViewFactories().Unregister(TParameterManager::kViewKind);
  DestroyViews();
}

std::unique_ptr<TApplicationView> TParViewFactory::CreateView() { return std::make_unique<TParAppViewForm>(); }

}  // namespace tolvek
