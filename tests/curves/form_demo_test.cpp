// The installation's form demo run by the program without windows: nobody can answer its form,
// so "Execute" answers Cancel and the script ends at once with exit status 0, writing nothing.
#include <gtest/gtest.h>

#include <string>

#include "../support/demo_script_run.h"

namespace tolvek {
namespace {

TEST(FormDemo, WithoutWindowsTheFormIsCancelledAndTheScriptEnds) {
  const testing::TScriptRun run = testing::RunInstalledScript(TOLVEK_BIN_DIR "/Scripts/Form.sct", "form_demo");
  const std::string& text = run.Log;
  EXPECT_EQ(run.Status, 0) << run.Err << text;
  for (const char* line : {"form: cancelled, nothing written", "form: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("wrote the move"), std::string::npos) << text;
}

}  // namespace
}  // namespace tolvek
