// The lists behind the "&Window" and "&View" menus: the open views (numbered and sorted by
// caption) and the debug windows (in the order entered). Each entry knows its window, so
// choosing it brings that window to the front.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvek {

class TListedWindow;

struct TMenuListItem {
  std::string Caption;  // the window's caption when it was entered
  TListedWindow* Window = nullptr;
  std::string ShortCut;
};

class TMenuList {
public:
  using TListener = std::function<void(TMenuList& list)>;

  // The accelerator characters of numbered entries; entries beyond them get two blanks.
  static constexpr const char* kNumberCharacters = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

  TMenuList(bool numbered, bool sorted) : numbered_(numbered), sorted_(sorted) {}

  // Enters a window: at its place by caption when sorted (after entries of equal caption),
  // else at the end.
  void Add(const std::string& caption, TListedWindow* window, const std::string& shortCut = "");
  // Removes the window's entry; answers whether it had one.
  bool Remove(const TListedWindow* window);

  int Count() const { return static_cast<int>(items_.size()); }
  const TMenuListItem& Item(int index) const { return items_.at(static_cast<size_t>(index)); }
  // The caption the menu shows for entry `index`: "&" + its number character + " " + caption
  // when numbered ("  " + caption beyond the 35th entry), else the caption.
  std::string MenuCaption(int index) const;
  // Brings the window of entry `index` to the front.
  void Choose(int index) const;

  // Menus that show the list follow its changes; `owner` identifies the listener for removal.
  void AddListener(const void* owner, TListener listener);
  void RemoveListener(const void* owner);

private:
  void Changed();

  bool numbered_;
  bool sorted_;
  std::vector<TMenuListItem> items_;
  std::vector<std::pair<const void*, TListener>> listeners_;
};

}  // namespace tolvek
