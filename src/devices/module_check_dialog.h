// The module check dialog: the check-box tree through which the user chooses which kinds of
// data a configuration run saves or imports. A root row ("Save All", "Import All") holds one
// row per kind, all ticked; ticking the root ticks or unticks them all, ticking a kind ticks the
// root. It is asked through the list dialog of the user-interface port, so it never waits: the
// answer comes to a completion (headless at once, as if the user pressed OK).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace tolvek {

// One choice of the dialog: a child row of the root.
struct TModuleCheckChoice {
  std::string Name;
  int ImageIndex = 0;
};

// The names still ticked when the user pressed OK, in the order offered; no value on Cancel.
using TModuleCheckAnswer = std::function<void(std::optional<std::vector<std::string>> chosen)>;

class TModuleCheckDialog {
public:
  // The list dialog that shows `choices` under a root row captioned `rootCaption`, all ticked,
  // with `caption` as the dialog's caption.
  static TListDialogRequest Request(const std::string& caption, const std::string& rootCaption,
                                    const std::vector<TModuleCheckChoice>& choices);
  // Asks through `ui`; `done` is called once with the user's choice (see TUserInterface for
  // when).
  static void Execute(TUserInterface& ui, const std::string& caption, const std::string& rootCaption,
                      std::vector<TModuleCheckChoice> choices, TModuleCheckAnswer done);
};

}  // namespace tolvek
