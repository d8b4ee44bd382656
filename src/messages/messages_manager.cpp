// The messages manager.
#include "messages/messages_manager.h"

#include "devices/view_factory_registry.h"

namespace tolvek {

namespace {
// The newest live manager; each constructor makes itself current and keeps the one it replaced in
// previous_.
TMessagesManager* current = nullptr;
}  // namespace

TMessagesManager::TMessagesManager() : previous_(current) { current = this; }

TMessagesManager::~TMessagesManager() {
  // Only the current manager hands back its predecessor; one destroyed while a newer one is
  // current leaves current unchanged.
  if (current == this) current = previous_;
}

TApplicationViewFactory* TMessagesManager::ViewFactory() const { return ViewFactories().Find(kViewKind); }

TMessagesManager* TMessagesManager::Current() noexcept { return current; }

}  // namespace tolvek
