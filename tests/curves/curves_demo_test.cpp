// The installation's curve demo, run by the program without windows against the simulated
// drive that AUTOLOGIN logs in: it generates, writes and reads back a curve and must end with
// exit status 0.
#include <gtest/gtest.h>

#include <string>

#include "../support/demo_script_run.h"

namespace tolvek {
namespace {

TEST(CurvesDemo, GeneratesWritesAndReadsBackAMove) {
  const testing::TScriptRun run = testing::RunInstalledScript(TOLVEK_BIN_DIR "/Scripts/Curves.sct", "curves_demo");
  const std::string& text = run.Log;
  EXPECT_EQ(run.Status, 0) << run.Err << text;
  for (const char* line : {"curves: generated Move|LinPosTime|Point To Point|0.3875|1000",
                           "curves: wrote 1 curve to the object sector",
                           "curves: read back Move|LinPosTime|Point To Point|0.3875|1000, unchanged", "curves: done"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
}  // namespace tolvek
