// Reads the demo installation laid out beside the executables, as the program does at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "runtime/startup_configuration.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/user_interface.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"

namespace tolvek {
namespace {

// Each test points TOLVEK_HOME at the build's binary directory and loads the installation's
// archives into a fresh storage manager.
class DemoInstallation : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TOLVEK_HOME", TOLVEK_BIN_DIR, 1);
    storage_ = std::make_unique<TStorageManager>();
    InstallStorage(*storage_, InstallDir());
  }
  void TearDown() override {
    // The storage is released before the shared object pool it draws from.
    storage_.reset();
    TRefObjManager::Instance().ReleasePool();
    ::unsetenv("TOLVEK_HOME");
  }
  std::unique_ptr<TStorageManager> storage_;
};

TEST_F(DemoInstallation, MainConfigurationHasEverySection) {
  TProgramRegistry registry;
  registry.LoadFromStorage(*storage_, "archive://Archives\\Config\\Halvic.ini");
  // GetDirKey throws for a missing section, so each name must exist in the main configuration.
  for (const char* section : {"ViewInfo", "AUTOLOGIN", "Login", "COMMUNICATION", "Devices",
                              "Oscilloscope", "Variable", "Parameter", "Login\\Profiles",
                              "Login\\DevicePort", "Login\\DeviceType", "Devices\\Profiles"})
    EXPECT_NO_THROW(registry.GetDirKey(section)) << section;
  // The section is asked for as "communication", though it is listed as "COMMUNICATION", so key
  // paths match without regard to case.
  EXPECT_EQ(CastObj<TSLLongint>(registry.GetKey("communication\\tp2baud"))->GetInt64(), 38400);
  EXPECT_TRUE(CastObj<TSLBoolean>(registry.GetKey("AUTOLOGIN\\Auto"))->GetValue());

  // Every service of every device profile leads to a service profile naming its class.
  TSLDictionary* profiles = registry.GetDirKey("Devices\\Profiles");
  for (int32_t p = 0; p < profiles->GetCount(); ++p) {
    auto* services = CastObj<TSLArray>(CastObj<TSLDictionary>(profiles->GetObjAtIndex(p))
                                           ->GetObjWithName("Services"));
    for (int32_t s = 0; s < services->GetCount(); ++s) {
      auto* service = CastObj<TSLDictionary>(services->GetObjAtIndex(s));
      // Each service entry's "Profile" string is a registry directory path, and that directory
      // must name a class.
      TSLDictionary* serviceProfile = registry.GetDirKey(service->GetStrWithName("Profile"));
      EXPECT_FALSE(serviceProfile->GetStrWithName("Name").empty());
    }
  }
  // The demo drive has no Axo controller: its profile leaves the Axo service to "AxoOnline".
  auto* online = CastObj<TSLDictionary>(profiles->GetObjWithName("QuarvoOnline"));
  // The demo drive's profile has 13 services, and the Axo profile holds the 6 that the drive
  // leaves out.
  EXPECT_EQ(CastObj<TSLArray>(online->GetObjWithName("Services"))->GetCount(), 13);
  auto* axo = CastObj<TSLDictionary>(profiles->GetObjWithName("AxoOnline"));
  EXPECT_EQ(CastObj<TSLArray>(axo->GetObjWithName("Services"))->GetCount(), 6);
}

TEST_F(DemoInstallation, StartupReadsBothFilesAndKeepsTheirSections) {
  THeadlessUserInterface ui;
  TStartupConfiguration config;
  // An empty command line reads the default main configuration and the view configuration, and
  // exposes their sections.
  ReadStartupConfiguration(*storage_, ParseCommandLine({}, ui), InstallDir(), config);
  EXPECT_EQ(config.ViewInfo->GetStrWithName("Name"), "Tolvek");
  EXPECT_EQ(config.AutoLogin->GetStrWithName("Profile"), "QuarvoOnline");
  EXPECT_EQ(config.ViewConfig->GetStrWithName("Language"), "English");
  EXPECT_EQ(config.ViewConfig->GetStrWithName("UnitSystem"), "Metric");

  // Another main configuration that does not exist fails with the storage manager's text.
  TStartupConfiguration other;
  try {
    // "-INIFile:Lab.ini" names the main configuration under Archives\Config. A missing file
    // surfaces the storage manager's own not-found text.
    ReadStartupConfiguration(*storage_, ParseCommandLine({"-INIFile:Lab.ini"}, ui), InstallDir(),
                             other);
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.Message(), "object 'Archives\\Config\\Lab.ini' not found");
  }
}

// A read-only installation (a package under /usr) keeps the user's settings in the user's
// configuration directory, seeded once from the shipped file.
class RewritableFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and the earlier remove_all clears leftovers from a
    // crashed run.
    root_ = std::filesystem::temp_directory_path() / ("tolvek_rewritable_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "install");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // The trailing slash lets file names be appended directly.
  std::string Dir(const char* name) const { return (root_ / name).string() + "/"; }
  // Binary mode keeps the contents byte for byte, so the comparisons are exact.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path root_;
};

TEST_F(RewritableFiles, WhereTheFileGoesAndWhatItStartsWith) {
  struct TCase {
    const char* what;
    bool writable;
    bool shipped;        // the installation carries the file
    const char* before;  // the user's copy before, or nullptr
    bool userDir;
    bool inUserDir;      // the answer names the user's file
    const char* after;   // the user's copy after, or nullptr when there is none
  };
  const TCase cases[] = {
      {"writable installation keeps its own file", true, true, nullptr, true, false, nullptr},
      {"read-only: first run copies the shipped file", false, true, nullptr, true, true, "shipped"},
      {"read-only: the user's copy wins over the shipped one", false, true, "mine", true, true, "mine"},
      {"read-only, nothing shipped: the user's file is made by the save", false, false, nullptr, true, true, nullptr},
      {"no user directory: the installation's name", false, true, nullptr, false, false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ / "user");
    std::filesystem::remove(root_ / "install" / "ViewConfig.ini");
    if (c.shipped) Write(Dir("install") + "ViewConfig.ini", "shipped");
    const std::string user = Dir("user") + "tolvek/";
    if (c.before) {
      std::filesystem::create_directories(user);
      Write(user + "ViewConfig.ini", c.before);
    }
    // The installation's name is returned when the installation is writable or no user directory
    // is known. Otherwise the user's name is returned, and the shipped file is copied there only
    // when the user has no copy and one was shipped.
    const std::string name =
        RewritableFileName(Dir("install"), "ViewConfig.ini", c.writable, c.userDir ? user : std::string());
    EXPECT_EQ(name, (c.inUserDir ? user : Dir("install")) + "ViewConfig.ini");
    EXPECT_EQ(std::filesystem::exists(user + "ViewConfig.ini"), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(Read(user + "ViewConfig.ini"), c.after);
    }
    // The copy never leaves a ".partial" file behind.
    EXPECT_FALSE(std::filesystem::exists(user + "ViewConfig.ini.partial"));
    if (c.shipped) {
      // The shipped file is read and never changed.
      EXPECT_EQ(Read(Dir("install") + "ViewConfig.ini"), "shipped");
    }
  }
}

// The result is XDG_CONFIG_HOME when it is absolute, otherwise HOME plus ".config", with "tolvek/"
// appended after exactly one slash. It is empty when neither variable is usable.
TEST(UserConfigurationDir, FromTheEnvironment) {
  struct TCase {
    const char* what;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const TCase cases[] = {
      {"XDG_CONFIG_HOME first", "/x/cfg", "/home/u", "/x/cfg/tolvek/"},
      {"trailing slash kept single", "/x/cfg/", "/home/u", "/x/cfg/tolvek/"},
      {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u", "/home/u/.config/tolvek/"},
      {"HOME's .config", nullptr, "/home/u", "/home/u/.config/tolvek/"},
      {"neither", nullptr, nullptr, ""},
  };
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // getenv's pointers can be invalidated by later setenv calls, so the old values are copied first
  // and restored after the cases.
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    if (c.home) ::setenv("HOME", c.home, 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(UserConfigurationDir(), c.expected);
  }
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
}  // namespace tolvek
