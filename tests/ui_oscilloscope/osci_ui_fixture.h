// What the oscilloscope window suites share: one QApplication on the offscreen platform for
// the whole test program, and a user interface whose questions a test answers by script.
#pragma once

#include <QApplication>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/recording_ports.h"
#include "../support/offscreen_application.h"

namespace tolvek::testing {

inline QApplication& OsciApplication() { return OffscreenApplication("test_ui_oscilloscope"); }

// Keeps message boxes like the recording one. Text dialogs take the next scripted answer
// (none left: OK with the offered text). Message boxes with more than one button are held when
// `HoldQuestions` is set, for the test to answer later, the way a user answers after the
// asking code has returned; otherwise they get their default.
class TScriptedUserInterface : public TRecordingUserInterface {
public:
  void MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton,
                  TButtonAnswer done) override {
    if (!HoldQuestions) return TRecordingUserInterface::MessageBox(text, type, buttons, defaultButton, std::move(done));
    Boxes.push_back(text);
    Held.emplace_back(text, std::move(done));
  }
  void TextDialog(const std::string& title, const std::string&, const std::string& initialText,
                  TTextAnswer done) override {
    Asked.push_back(title + ": " + initialText);
    std::optional<std::string> answer = initialText;
    if (!TextAnswers.empty()) {
      answer = TextAnswers.front();
      TextAnswers.pop_front();
    }
    if (done) done(answer);
  }
  // Answers the oldest held question.
  void Answer(TMsgDlgButton button) {
    auto [text, done] = std::move(Held.front());
    Held.erase(Held.begin());
    if (done) done(button);
  }

  bool HoldQuestions = false;
  std::vector<std::pair<std::string, TButtonAnswer>> Held;
  std::deque<std::optional<std::string>> TextAnswers;
  std::vector<std::string> Asked;  // "title: offered text"
};

}  // namespace tolvek::testing
