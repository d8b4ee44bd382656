// The module check dialog on the list dialog of the user-interface port.
#include "devices/module_check_dialog.h"

#include <utility>

namespace tolvek {

// The caption serves as both title and prompt, and every choice starts ticked, with its image, in
// the order given.
TListDialogRequest TModuleCheckDialog::Request(const std::string& caption, const std::string& rootCaption,
                                               const std::vector<TModuleCheckChoice>& choices) {
  TListDialogRequest request;
  request.Title = caption;
  request.Prompt = caption;
  request.Tickable = true;
  request.AllCaption = rootCaption;
  for (const TModuleCheckChoice& choice : choices) request.Items.push_back({choice.Name, choice.ImageIndex, true});
  return request;
}

void TModuleCheckDialog::Execute(TUserInterface& ui, const std::string& caption, const std::string& rootCaption,
                                 std::vector<TModuleCheckChoice> choices, TModuleCheckAnswer done) {
  TListDialogRequest request = Request(caption, rootCaption, choices);
  // The choices move into the completion so that ticks can be mapped back to names by position.
  // Without `done` the answer is ignored, and no answer means Cancel. Example: with choices A, B
  // and C and ticks {true, false}, the chosen names are A and C.
  ui.ListDialog(request, [choices = std::move(choices), done = std::move(done)](std::optional<TListDialogAnswer> answer) {
    if (!done) return;
    if (!answer) return done(std::nullopt);
    std::vector<std::string> chosen;
    for (size_t i = 0; i < choices.size(); ++i)
      // A row the answer does not mention stays as offered: ticked.
      if (i >= answer->Ticks.size() || answer->Ticks[i]) chosen.push_back(choices[i].Name);
    done(std::move(chosen));
  });
}

}  // namespace tolvek
