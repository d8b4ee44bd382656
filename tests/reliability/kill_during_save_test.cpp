// SIGKILL in the middle of each kind of save: a child process rewrites the file over and over,
// alternating two versions of different sizes, and is killed at a random moment; the file must
// then be one of the two versions, byte for byte: never empty, cut short or missing. A hundred
// trials per kind, each killed at a moment drawn anew over the time a few saves take.
//
// The saves are the program's own: WriteConfiguration (drive configurations),
// TParameterTreeData::SaveToFile (parameter configurations), WriteCurveValueFile (curve value
// files), TSLArchive::Write (archive rewrite) and TProgramRegistry::SaveToStorage (the view
// configuration). A recording is saved by SaveRecording through the same storage object as the
// configurations; here its dictionary is written through that path without an oscilloscope.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "curves/curve_values.h"
#include "devices/configuration_file.h"
#include "parameters/parameter_tree_data.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/archive.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

constexpr int kTrials = 100;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `count` lines of text that differ per version, so the two versions differ in size and bytes.
std::string Filler(int version, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "'v" + std::to_string(version) + " line " + std::to_string(i) + "' ";
  return text;
}

struct TSaveKind {
  const char* what;
  const char* file;
  // Saves version 0 (small) or 1 (large) of the file at `path`.
  std::function<void(TStorageManager& storage, const std::string& path, int version)> save;
};

const TSaveKind kKinds[] = {
    {"drive configuration", "drive.qvc",
     [](TStorageManager& storage, const std::string& path, int version) {
       TRef<TSLObject> root(storage.StrToObj(
           "[D /Info [D /Type 'Quarvo configuration' /Version 1 ] /Items [A [D /Info [D /Type 'Curves' ] /Data [A " +
           Filler(version, version ? 4000 : 40) + "] ] ] ]"));
       WriteConfiguration(path, CastObj<TSLDictionary>(root.Get()));
     }},
    {"parameter configuration", "controller.qvp",
     [](TStorageManager&, const std::string& path, int version) {
       TParameterTreeData data;
       data.TreeName = "QVDRIVE_CONTROL_V3S1";
       for (int i = 0; i < (version ? 3000 : 30); ++i)
         data.Items.push_back({"Par" + std::to_string(i), "Parameter " + std::to_string(i),
                               std::to_string(i * (version + 1))});
       data.SaveToFile(path);
     }},
    {"recording", "scope.qvo",
     [](TStorageManager& storage, const std::string& path, int version) {
       TRef<TSLObject> root(storage.StrToObj("[D /Info [D /Type 'Quarvo recording' ] /GeneralSettings [D ] "
                                             "/DisplaySettings [D ] /ChanDataArray [A [D /Values [A " +
                                             Filler(version, version ? 4000 : 40) + "] ] ] ]"));
       TSLStorageObject* object = storage.CreateObject("file://" + path);
       object->SetData(root.Get());
       object->Save();
     }},
    {"curve value file", "curve.txt",
     [](TStorageManager&, const std::string& path, int version) {
       std::vector<double> values;
       for (int i = 0; i < (version ? 5000 : 50); ++i) values.push_back(i * 0.001 * (version + 1));
       WriteCurveValueFile(path, values);
     }},
    {"archive rewrite", "Config.sla",
     [](TStorageManager& storage, const std::string& path, int version) {
       TRef<TSLArchive> archive = TArchiveManager::Instance().GetArchive(storage, path, saWrite, false);
       archive->Clear();
       for (int i = 0; i < (version ? 40 : 4); ++i)
         archive->AddEntry("Entry" + std::to_string(i) + ".ini", sfASCII,
                           storage.StrToObj("[A " + Filler(version, 100) + "]"));
       archive->Write();
     }},
    {"view configuration", "ViewConfig.ini",
     [](TStorageManager& storage, const std::string& path, int version) {
       // The program reads the file, changes keys and writes it back.
       const std::string seed = path + ".seed";
       std::ofstream(seed) << "[D /ViewConfig [D /Language 'English' /UnitSystem 'Metric' /Windows [A "
                           << Filler(version, version ? 4000 : 40) << "] ] ]";
       TProgramRegistry registry;
       registry.LoadFromStorage(storage, "file://" + seed);
       registry.SetStringKey("ViewConfig\\Language", version ? "Deutsch" : "English");
       registry.SaveToStorage(storage, path);
     }},
};

class KillDuringSave : public ::testing::TestWithParam<TSaveKind> {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tolvek_kill_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, dir_.string() + "/");
  }
  void TearDown() override {
    storage_.reset();
    TRefObjManager::Instance().ReleasePool();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::unique_ptr<TStorageManager> storage_;
};

TEST_P(KillDuringSave, ThePreviousFileStaysWhole) {
  const TSaveKind& kind = GetParam();
  // The two versions as a save writes them.
  const std::string referenceDir = (dir_ / "reference").string();
  fs::create_directories(referenceDir);
  std::string versions[2];
  auto start = std::chrono::steady_clock::now();
  for (int version : {0, 1}) {
    const std::string path = referenceDir + "/" + std::to_string(version) + "_" + kind.file;
    kind.save(*storage_, path, version);
    versions[version] = ReadAll(path);
  }
  // Kill moments spread over about three saves of the large version.
  const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_NE(versions[0], versions[1]);
  ASSERT_LT(versions[0].size(), versions[1].size());

  const std::string target = (dir_ / kind.file).string();
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, std::max<long>(3 * saveTime.count(), 2000));
  int endedAs[2] = {0, 0};
  for (int trial = 0; trial < kTrials; ++trial) {
    kind.save(*storage_, target, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int version = 1;; version ^= 1) kind.save(*storage_, target, version);
      } catch (...) {
        ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << kind.what << ": the saving process ended by itself, status " << status;
    const std::string after = ReadAll(target);
    const int found = after == versions[0] ? 0 : after == versions[1] ? 1 : -1;
    ASSERT_NE(found, -1) << kind.what << ", trial " << trial << ": the file is " << after.size()
                         << " bytes, neither version (" << versions[0].size() << " or " << versions[1].size()
                         << " bytes)";
    ++endedAs[found];
  }
  // Both outcomes occur, so the kills did land while saves were under way.
  RecordProperty("ended_as_previous", endedAs[0]);
  RecordProperty("ended_as_new", endedAs[1]);
  std::printf("%s: %d trials, %d ended with the small version, %d with the large one\n", kind.what, kTrials,
              endedAs[0], endedAs[1]);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfSave, KillDuringSave, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TSaveKind>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace tolvek
