// The parameter service of a simulated drive for the parameter benchmarks: the drive serves
// trees generated for the run in place of the demo recorder module's tree (its other modules get
// empty trees), and the PC's installation holds the same files, so both sides agree.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "drive_bench_stack.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"

namespace tolvek::bench {

namespace fs = std::filesystem;

inline constexpr const char* kModule = "QVSCOPE_RECORDER_V1S4_DEMO";
inline constexpr const char* kUInt16Keys =
    "[D:UInt16 /AddrUsage 0 /AppFlags 0 /Caption '' /DefValue 0 /DisplayMode '' /HelpIndex 0 /Level 0 /MaxValue 0 "
    "/MinValue 0 /Name '' /Permission 0 /RamAddress 0 /RomAddress 0 /UPID -1 /UseVFlag '' /UUID 0 ]";
inline constexpr const char* kClassDirKeys =
    "[D:ClassDir /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";
inline constexpr const char* kDirectoryKeys =
    "[D:Directory /AddrUsage 0 /AppFlags 0 /Caption '' /HelpIndex 0 /Level 0 /Name '' /Permission 0 /UseVFlag '' ]";

// A record whose class is defined by the first record of that class and reused after it.
inline std::string Record(bool& defined, const char* keys, const char* name, const std::string& values) {
  const std::string head = defined ? std::string("@") + name : keys;
  defined = true;
  return "    [R " + head + " [A " + values + " ] ]\n";
}

class TParameterStack {
public:
  // `tree` goes to the PC's installation and, with `served`, to the drive's trees too.
  TParameterStack(const std::vector<std::string>& simArgs, const std::string& tree, bool served)
      : dir_(LayOut(tree, served)), drive_(WithTrees(simArgs, dir_), Baud(simArgs)) {
    drive_.Install((dir_ / "home").string() + "/");
    drive_.AnswerQuestions(false);
    classes_.RegisterStandardClasses();
    drive_.MakeDevices("Drive", {"TalkService", "ModuleService", "UnitService", "ParameterService"})
        .RegisterDeviceService("ParameterService", drive_.WithClient<TParameterService>());
    drive_.CreateDevice("Drive", "Drive");
  }
  ~TParameterStack() {
    drive_.Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts the services (the tree loads, the preload runs); the seconds it took.
  double Start() {
    const auto begin = std::chrono::steady_clock::now();
    if (!drive_.StartDevice(120000)) throw std::runtime_error("the device did not start");
    Service = &drive_.Started<TParameterService>("ParameterService", "parameter service");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }

  // One more preload of every "PreLoad" parameter, to its end; the seconds it took.
  double Preload() {
    const auto begin = std::chrono::steady_clock::now();
    Service->LoadPreloadParameters();
    drive_.Loop.RunUntil([&] { return Service->JobState() == TParameterService::jsIdle; }, 120000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }

  THeadlessMainLoop& Loop() { return drive_.Loop; }
  TParameterService* Service = nullptr;

private:
  // A fresh directory with the PC's installation ("home": the archives beside the simulator and
  // the trees) and the drive's trees ("sim"); `tree` on both sides when `served`, else only on
  // the PC's.
  static fs::path LayOut(const std::string& tree, bool served) {
    const fs::path dir = fs::temp_directory_path() / ("tolvek_parbench_" + std::to_string(::getpid()));
    const fs::path bin = fs::path(SimPath()).parent_path();
    fs::remove_all(dir);
    fs::create_directories(dir / "home/ParTrees");
    fs::create_directories(dir / "sim");
    fs::copy(bin / "Archives", dir / "home/Archives", fs::copy_options::recursive);
    std::ofstream(dir / "home/ParTrees" / (std::string(kModule) + ".IN2")) << tree;
    if (served) std::ofstream(dir / "sim" / (std::string(kModule) + ".IN2")) << tree;
    // The drive's other modules come with empty trees, so that only the generated one counts.
    for (const char* other : {"QVDRIVE_CONTROL_V3S1", "QVMOTION_CURVES_V2S0"}) {
      const std::string empty = std::string("[D /ModuleName '") + other + "' /ParameterArray [A ] /Units [A ] ]\n";
      std::ofstream(dir / "home/ParTrees" / (std::string(other) + ".IN2")) << empty;
      std::ofstream(dir / "sim" / (std::string(other) + ".IN2")) << empty;
    }
    return dir;
  }

  static std::vector<std::string> WithTrees(std::vector<std::string> args, const fs::path& dir) {
    args.insert(args.end(), {"--partrees", (dir / "sim").string()});
    return args;
  }

  // The line's baud rate: the simulator's "--baud", else 115200.
  static uint32_t Baud(const std::vector<std::string>& simArgs) {
    uint32_t baud = 115200;
    for (size_t i = 0; i + 1 < simArgs.size(); ++i)
      if (simArgs[i] == "--baud") baud = static_cast<uint32_t>(std::stoul(simArgs[i + 1]));
    return baud;
  }

  fs::path dir_;
  TBenchDrive drive_;
  TParameterManager classes_;
};

}  // namespace tolvek::bench
