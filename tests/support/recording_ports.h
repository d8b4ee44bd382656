// Stand-ins for the debug log and the user interface that keep what they are given, so a test
// can check the lines written and the message boxes shown.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/user_interface.h"

namespace tolvek::testing {

// Keeps every line written to the debug log; channels are ignored.
class TRecordingLog : public TDebugLog {
public:
  void Subscribe(int, TDebugSubscription, const void*) override {}
  void Unsubscribe(const void*) override {}
  void EnableChannel(int) override {}
  bool ChannelEnabled(int) const override { return false; }
  void Output(int, uint16_t, const std::string& text) override { Lines.push_back(text); }
  bool Has(const std::string& line) const { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); }

  std::vector<std::string> Lines;
};

// Keeps the text of every message box, questions and texts alike, and answers each question
// with its default button before it returns.
class TRecordingUserInterface : public THeadlessUserInterface {
public:
  void ShowMessage(const std::string& text, TMsgDlgType) override { Boxes.push_back(text); }
  void MessageBox(const std::string& text, TMsgDlgType, unsigned buttons, TMsgDlgButton defaultButton,
                  TButtonAnswer done) override {
    Boxes.push_back(text);
    if (done) done(DefaultAnswer(buttons, defaultButton));
  }

  std::vector<std::string> Boxes;
};

}  // namespace tolvek::testing
