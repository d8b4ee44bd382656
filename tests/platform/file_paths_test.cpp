/*
 * These tests check name handling against a real temporary tree: backslash or slash names in any
 * letter case resolve to the stored spelling, and names are split into directory, file and
 * extension. They also check the headless user interface's default answers and its clipboard,
 * which holds text under a format name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_paths.h"
#include "platform/user_interface.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

class FilePathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps parallel test runs out of each other's directories.
    // TearDown removes the whole tree.
    root_ = fs::temp_directory_path() / ("tolvek_paths_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "Archives" / "Config");
    // The file has to exist on disk so that the lookups can find its stored spelling.
    std::ofstream(root_ / "Archives" / "Config" / "Halvic.ini") << "[D ]";
  }
  void TearDown() override { fs::remove_all(root_); }
  // Root ends in "/", so a relative name with either separator can be appended directly.
  std::string Root() const { return root_.string() + "/"; }

  fs::path root_;
};

TEST_F(FilePathsTest, StorageNamesResolveWithBackslashesAndAnyCase) {
  const std::string expected = Root() + "Archives/Config/Halvic.ini";
  for (const char* name : {"Archives\\Config\\Halvic.ini", "archives\\CONFIG\\halvic.INI",
                           "Archives/config/Halvic.ini"}) {
    // Each spelling resolves to the case stored on disk, with "/" separators.
    EXPECT_EQ(NativePath(Root() + name), expected) << name;
    EXPECT_TRUE(FileExists(Root() + name)) << name;
  }
  EXPECT_TRUE(DirectoryExists(Root() + "ARCHIVES\\config"));
  // A name that matches nothing keeps its written form (with "/" separators).
  EXPECT_EQ(NativePath(Root() + "Archives\\Missing\\x.ini"), Root() + "Archives/Missing/x.ini");
  // The name resolves to a directory, so FileExists is false for it.
  EXPECT_FALSE(FileExists(Root() + "Archives\\Config"));
}

TEST(FileNameParts, SplitAtEitherSeparator) {
  EXPECT_EQ(FileNamePart("Archives\\Config\\Halvic.ini"), "Halvic.ini");
  EXPECT_EQ(DirectoryPart("Archives\\Config\\Halvic.ini"), "Archives\\Config\\");
  // The dot sits in a directory name, not in the last part, so there is no extension.
  EXPECT_EQ(ExtensionPart("/a.b/c"), "");
  EXPECT_EQ(ExtensionPart("dir/Config.sla"), ".sla");
  EXPECT_EQ(ChangeExtension("/x/Archives.sla", ".bak"), "/x/Archives.bak");
  EXPECT_EQ(ChangeExtension("/x/tolvek", ".sct"), "/x/tolvek.sct");
  EXPECT_TRUE(IsAbsoluteName("\\Archives"));
  EXPECT_FALSE(IsAbsoluteName("Archives"));
}

TEST(HeadlessUserInterface, AnswersDefaultAndKeepsClipboard) {
  THeadlessUserInterface ui;
  ui.SetQuiet(true);
  std::string logged;
  ui.SetLogSink([&](const std::string& text) { logged = text; });
  // Questions are answered before they return.
  std::optional<TMsgDlgButton> pressed;
  ui.MessageBox("Save?", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, [&](TMsgDlgButton b) { pressed = b; });
  EXPECT_EQ(pressed, mbNo);
  EXPECT_EQ(logged, "Confirmation: Save?");
  // A default that is not offered falls back to the first offered button.
  ui.MessageBox("x", TMsgDlgType::mtError, mbRetry | mbCancel, mbOK, [&](TMsgDlgButton b) { pressed = b; });
  EXPECT_EQ(pressed, mbCancel);
  // The outer optional stays empty if the dialog never answered. The inner one is empty when it
  // answered with no file.
  std::optional<std::optional<std::string>> file;
  ui.SaveFileDialog("Save configuration", {}, "a.qvc", [&](std::optional<std::string> name) { file = name; });
  ASSERT_TRUE(file.has_value()) << "not answered";
  EXPECT_FALSE(file->has_value());

  EXPECT_FALSE(ui.GetClipboardText("ZuvivavOvo ESD").has_value());
  ui.SetClipboardText("ZuvivavOvo ESD", "[A 1 ]");
  EXPECT_EQ(ui.GetClipboardText("ZuvivavOvo ESD").value(), "[A 1 ]");
  // Text under another format replaces the clipboard, so the earlier format no longer has text.
  ui.SetClipboardText("text/plain", "x");
  EXPECT_FALSE(ui.GetClipboardText("ZuvivavOvo ESD").has_value());
}

}  // namespace
}  // namespace tolvek
