/*
 * Keeps the most recently constructed manager as the process's current one and restores the one it
 * replaced when it is destroyed, so nested managers unwind in reverse order.
 */
#include "oscilloscope/osci_manager.h"

#include "devices/view_factory_registry.h"
#include "script/sl_object.h"

namespace tolvek {

namespace {
TOsciManager* current = nullptr;
}  // namespace

TOsciManager::TOsciManager() : defaults_(MakeRef<TSLDictionary>()), previous_(current) { current = this; }

TOsciManager::~TOsciManager() {
  if (current == this) current = previous_;
}

void TOsciManager::LoadSettings(TSLDictionary& section) {
  if (!section.Known("DefaultSettings")) return;
  // The section's value is copied with CopyObject rather than referenced, and the copy replaces
  // any earlier defaults.
  auto* copy = CastObj<TSLDictionary>(CastObj<TSLDictionary>(section.GetObjWithName("DefaultSettings"))->CopyObject());
  defaults_ = TRef<TSLDictionary>(copy);
}

TApplicationViewFactory* TOsciManager::ItemsViewFactory() { return ViewFactories().Find(kItemsViewKind); }
TApplicationViewFactory* TOsciManager::GraphViewFactory() { return ViewFactories().Find(kGraphViewKind); }
TOsciManager* TOsciManager::Current() noexcept { return current; }

}  // namespace tolvek
