/*
 * Keeps menu entries in a vector, inserting by caption when sorted, and tells every listener after
 * each add or remove so the menus follow.
 */
#include "app/menu_list.h"

#include <algorithm>
#include <cstring>

#include "devices/view_host.h"

namespace tolvek {

void TMenuList::Add(const std::string& caption, TListedWindow* window, const std::string& shortCut) {
  auto at = items_.end();
  // upper_bound with caption < item puts a new entry after equal captions: adding "B" to A, B, C
  // lands between B and C.
  if (sorted_)
    at = std::upper_bound(items_.begin(), items_.end(), caption,
                          [](const std::string& c, const TMenuListItem& item) { return c < item.Caption; });
  items_.insert(at, TMenuListItem{caption, window, shortCut});
  Changed();
}

bool TMenuList::Remove(const TListedWindow* window) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const TMenuListItem& item) { return item.Window == window; });
  if (it == items_.end()) return false;
  items_.erase(it);
  Changed();
  return true;
}

std::string TMenuList::MenuCaption(int index) const {
  const std::string& caption = Item(index).Caption;
  if (!numbered_) return caption;
  // Index 0 gets "&1 ", index 9 gets "&A ", and index 35 onward gets two blanks.
  if (static_cast<size_t>(index) < std::strlen(kNumberCharacters))
    return std::string("&") + kNumberCharacters[index] + " " + caption;
  return "  " + caption;
}

void TMenuList::Choose(int index) const {
  // Entries without a window are ignored.
  if (TListedWindow* window = Item(index).Window) window->Show();
}

void TMenuList::AddListener(const void* owner, TListener listener) {
  listeners_.emplace_back(owner, std::move(listener));
}

void TMenuList::RemoveListener(const void* owner) {
  // Drops every listener registered under owner.
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first == owner; });
}

void TMenuList::Changed() {
  // A listener may remove itself while being told.
  const auto listeners = listeners_;
  for (const auto& [owner, listener] : listeners) listener(*this);
}

}  // namespace tolvek
