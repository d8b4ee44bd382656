#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"

namespace tolvek {
namespace {

class ProgramRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the file name keeps test processes that run at the same time from sharing
    // one file.
    file_ = std::filesystem::temp_directory_path() /
            ("tolvek_registry_" + std::to_string(::getpid()) + ".ini");
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, InstallDir());
  }
  void TearDown() override {
    // The storage manager goes first, and only then is the shared pool of reference objects
    // released and the file removed.
    storage_.reset();
    TRefObjManager::Instance().ReleasePool();
    std::filesystem::remove(file_);
  }
  void Load(const std::string& text) {
    // The temporary ofstream is flushed and closed at the end of this statement, so the whole text
    // is on disk before LoadFromStorage reads it.
    std::ofstream(file_) << text;
    registry_.LoadFromStorage(*storage_, "file://" + file_.string());
  }
  // Runs the action and returns the message of the EError it throws, or an empty string when it
  // returns normally; exceptions of other types pass through.
  template <class F>
  static std::string FailureOf(F&& action) {
    try {
      action();
    } catch (const EError& e) {
      return e.Message();
    }
    return "";
  }

  std::filesystem::path file_;
  std::unique_ptr<TStorageManager> storage_;
  TProgramRegistry registry_;
};

TEST_F(ProgramRegistryTest, PathsWalkDictionariesWithoutRegardToCase) {
  Load("[D /ViewConfig [D /Language 'English' /UnitSystem 'Metric' ] /Flat 3 ]");
  EXPECT_EQ(CastObj<TSLString>(registry_.GetKey("viewconfig\\LANGUAGE"))->GetText(), "English");
  registry_.SetStringKey("ViewConfig\\UnitSystem", "SI");
  EXPECT_EQ(CastObj<TSLString>(registry_.GetKey("ViewConfig\\UnitSystem"))->GetText(), "SI");
  // SetKey creates the missing dictionaries New and Deeper along the path, which the lookup with
  // different case below then finds.
  registry_.SetKey("New\\Deeper\\Key", MakeAuto<TSLLongint>(5));
  EXPECT_EQ(CastObj<TSLLongint>(registry_.GetKey("new\\deeper\\key"))->GetInt64(), 5);

  // The failure that is reported depends on where the path stops. A missing first level, or a path
  // through the integer Flat, fails in the registry. A missing last level fails in the dictionary
  // itself. SetKey on an existing name does not replace it. SetStringKey on a value that is not a
  // string fails the cast.
  const std::pair<std::function<void()>, std::string> failures[] = {
      {[&] { registry_.GetKey("Missing\\Key"); }, "TProgramRegistry: key Missing\\Key not found"},
      {[&] { registry_.GetKey("Flat\\Key"); }, "TProgramRegistry: key Flat\\Key not found"},
      {[&] { registry_.GetKey("ViewConfig\\Missing"); }, "TSLDictionary error: no object named Missing"},
      {[&] { registry_.GetDirKey("Flat"); }, "TProgramRegistry.GetDirKey: key Flat not found"},
      {[&] { registry_.SetKey("ViewConfig\\Language", nullptr); },
       "TSLDictionary.AddObject: object with name 'Language' already exists"},
      {[&] { registry_.SetStringKey("Flat", "x"); }, "Invalid class typecast"},
  };
  for (const auto& [action, message] : failures) EXPECT_EQ(FailureOf(action), message);
}

TEST_F(ProgramRegistryTest, ARootThatIsNoDictionaryLeavesTheRegistryEmpty) {
  Load("[D /ViewInfo [D ] ]");
  // The second Load replaces the first text, and its root is an array, so ViewInfo from the first
  // text does not survive either.
  Load("[A /ViewInfo [D ] ]");
  EXPECT_EQ(registry_.GetRoot().GetCount(), 0);
  EXPECT_EQ(FailureOf([&] { registry_.GetDirKey("ViewInfo"); }),
            "TSLDictionary error: no object named ViewInfo");
}

TEST_F(ProgramRegistryTest, SavesWhatItHolds) {
  Load("[D /ViewConfig [D /Language 'English' ] ]");
  registry_.SetStringKey("ViewConfig\\Language", "Deutsch");
  // Saving and then reading the file into a separate registry shows that the changed value, not
  // the text first loaded, reached storage.
  registry_.SaveToStorage(*storage_, "file://" + file_.string());
  TProgramRegistry reread;
  reread.LoadFromStorage(*storage_, "file://" + file_.string());
  EXPECT_EQ(CastObj<TSLString>(reread.GetKey("ViewConfig\\Language"))->GetText(), "Deutsch");
}

}  // namespace
}  // namespace tolvek
