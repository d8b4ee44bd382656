// "loadclass" through tolvek-sl: the example library's classes are announced once and their
// methods run, waiting included; a name given with ".dll" finds the ".so"; a missing library,
// a missing export and a class whose library lacks a function fail with their texts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tolvek {
namespace {

struct TOutcome {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs tolvek-sl -e `script` in the program's directory, where the example library lies.
TOutcome RunSl(const std::string& script) {
  const std::string base = (std::filesystem::temp_directory_path() / ("tolvek_plugin_" + std::to_string(::getpid())))
                               .string();
  std::ofstream(base + ".sct") << script;
  const std::string command = std::string("cd '") + TOLVEK_BIN_DIR + "' && ./tolvek-sl -e \"$(cat '" + base +
                              ".sct')\" >'" + base + ".out' 2>'" + base + ".err' </dev/null";
  const int raw = std::system(command.c_str());
  TOutcome outcome;
  outcome.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto slurp = [](const std::string& name) {
    std::ifstream in(name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  outcome.Out = slurp(base + ".out");
  outcome.Err = slurp(base + ".err");
  for (const char* extension : {".sct", ".out", ".err"}) std::filesystem::remove(base + extension);
  return outcome;
}

const std::string kPlugins = TOLVEK_TEST_PLUGIN_DIR;

// A string as the value text shows it: in quotes, a quote inside written "@'".
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("@'") : std::string(1, c);
  return quoted + "'";
}

TEST(LoadClass, TheExampleLibrarysClassesRunTheirMethodsWaitingIncluded) {
  const TOutcome run = RunSl(
      "'libtolvekexample' loadclass Create:Counter /c exch def 20 c.Add c.Twice c.Get "
      "'World' Create:Greeter /g exch def g.Hello "
      "[B 'x' c.Add ] [B /Msg get ] tryexcept");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "40\n'Hello, World'\n'Counter.Add: an integer is needed'\n") << run.Err;
}

TEST(LoadClass, ASecondLoadAnnouncesNothingNewAndADllNameFindsTheSharedObject) {
  const TOutcome run = RunSl(
      "'libtolvekexample' loadclass Create:Counter /c exch def 3 c.Add "
      "'libtolvekexample.dll' loadclass 'libtolvekexample.so' loadclass c.Get");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "3\n") << run.Err;
}

TEST(LoadClass, TheScriptRunnerHasTheProgramsClassesWithoutWindows) {
  // Objects that need no assembled system work; those that need a device say it is missing.
  const TOutcome run = RunSl(
      "Create:Timer Create:LogFile Create:Comm Create:EventDispatcher Create:DriveService Create:ArchiveManager "
      "/d exch def pop pop pop pop pop Create:Comm /c exch def 3 c.CreateBuffer "
      "[B 'Drive1' Create:BlockReader ] [B /Msg get ] tryexcept");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "0\n'TScriptHostSystem.DeviceManager: device manager not available, the system is not assembled'\n")
      << run.Err;
}

TEST(LoadClass, FailuresAreCatchableScriptErrorsWithTheirTexts) {
  const struct {
    const char* what;
    std::string library;
    std::string message;
  } cases[] = {
      {"no such library", "nowhere", "LoadScriptClass: DLL with name 'nowhere' not found"},
      {"not a library", "tolvek-sl", "LoadScriptClass: Unable to load DLL with name 'tolvek-sl'"},
      {"no GetClassName", kPlugins + "/libtolvek_plugin_without_GetClassName.so",
       "LoadScriptClass: Unable to find function 'GetClassName' in DLL with name '" + kPlugins +
           "/libtolvek_plugin_without_GetClassName.so'"},
      {"a class whose library lacks ExecuteMethod", kPlugins + "/libtolvek_plugin_without_ExecuteMethod.so",
       "TDLLScriptClass.Create: function with name 'ExecuteMethod' in DLL '" + kPlugins +
           "/libtolvek_plugin_without_ExecuteMethod.so' not found"},
  };
  for (const auto& c : cases) {
    const TOutcome run = RunSl("[B '" + c.library + "' loadclass ] [B /Msg get ] tryexcept");
    EXPECT_EQ(run.Status, 0) << c.what << run.Err;
    EXPECT_EQ(run.Out, Quoted(c.message) + "\n") << c.what << run.Err;
  }
}

}  // namespace
}  // namespace tolvek
