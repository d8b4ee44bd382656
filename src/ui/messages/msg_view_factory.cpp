// The messages view factory.
#include "ui/messages/msg_view_factory.h"

#include "devices/view_factory_registry.h"
#include "messages/messages_manager.h"
#include "ui/messages/msg_view_form.h"

namespace tolvek {

TMsgViewFactory::TMsgViewFactory() { ViewFactories().Register(TMessagesManager::kViewKind, this); }

TMsgViewFactory::~TMsgViewFactory() {
  // Unregisters only while the registry still maps the kind to this factory, so a factory
  // registered later in its place keeps its registration when this one goes.
  if (ViewFactories().Find(TMessagesManager::kViewKind) == this) ViewFactories().Unregister(TMessagesManager::kViewKind);
  DestroyViews();
}

std::unique_ptr<TApplicationView> TMsgViewFactory::CreateView() { return std::make_unique<TMsgViewForm>(); }

}  // namespace tolvek
