// tolvek-drivesim: a simulated Quarvo drive on a pseudo-terminal, for tests, demos and anyone
// without a drive on the desk. It prints the device path, serves until stopped and prints its
// traffic counters on standard error when it ends.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "axo_controller.h"
#include "command_table.h"
#include "drive_description.h"
#include "drive_link.h"
#include "drive_parameters.h"
#include "line_output.h"
#include "message_buffer.h"
#include "message_commands.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "pty_port.h"
#include "recorder.h"
#include "sim_options.h"
#include "sim_server.h"
#include "transcript.h"

namespace tolvek {
namespace {

// The simulator's files lie beside its executable, as in the installation.
std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

void PrintCounters(const TSimCounters& c) {
  const std::pair<const char*, uint64_t> rows[] = {
      {"requests", c.requests},       {"bad frames", c.badFrames},   {"answers", c.answers},
      {"dropped", c.dropped},         {"corrupted", c.corrupted},    {"late", c.late},
      {"silenced", c.silenced},       {"garbage bytes", c.garbageBytes},
      {"unsolicited", c.unsolicited}, {"bytes in", c.bytesIn},       {"bytes out", c.bytesOut}};
  for (const auto& [name, value] : rows) std::fprintf(stderr, "%s: %llu\n", name, static_cast<unsigned long long>(value));
}

int Run(int argc, char** argv) {
  TSimOptions options = ParseSimOptions(argc, argv);
  if (options.help) {
    std::fputs(SimUsage().c_str(), stdout);
    return 0;
  }
  const TDriveDescription description =
      LoadDriveDescription(options.driveFile.empty() ? (ExecutableDir() / "demo-drive.stx").string() : options.driveFile);
  if (!options.nameGiven) options.drive.name = description.name;
  if (!options.deviceTypeGiven && description.deviceType) options.drive.deviceType = *description.deviceType;
  if (description.axo.present && description.axo.running) options.drive.running = true;
  if (options.link == TLinkKind::Tp1 &&
      (options.drive.addressWidth != 3 || options.drive.dataWidth != 2 || options.drive.addressStep != 2))
    throw EError("--link tp1: TP1 telegrams carry 3-byte addresses and 2-byte data with address step 2");
  if (options.link == TLinkKind::Tp1 && (options.unsolicitedMs > 0 || options.faults.garbageBytes > 0))
    throw EError("--link tp1: TP1 has no frames of the drive's own and no frames to put garbage between");

  TDriveModel drive(options.drive);
  const TLiveSignals liveSignals(description.liveSignals, TSimClock::now());
  drive.SetLiveSignals(&liveSignals);
  if (options.unsolicitedMs > 0)
    drive.AddActivity(std::make_unique<TPeriodicFrame>(
        options.unsolicitedFrame, std::chrono::milliseconds(options.unsolicitedMs), TSimClock::now()));
  std::vector<TInfoNode> nodes = description.nodes;
  for (TInfoNode& node : nodes)
    if (node.type == 2) node.startAddress += options.drive.flashBase;
  drive.InstallInfoBlocks(nodes);
  drive.KeepOverReset(kObjectSectorAddress, kObjectSectorBytes);
  if (!description.sectorCurves.empty())
    drive.WriteMemory(kObjectSectorAddress, EncodeObjectSector(description.sectorCurves));

  // The drive serves the parameters of the same tree files the PC loads for its modules. A
  // module without one is no reason to refuse service: the PC reports the missing file itself.
  std::vector<std::string> missing;
  TParameterTable parameters = LoadModuleParameters(
      options.parTreesDir.empty() ? (ExecutableDir() / "ParTrees").string() : options.parTreesDir,
      description.nodes, missing);
  for (const std::string& file : missing)
    std::fprintf(stderr, "tolvek-drivesim: no parameter tree '%s': that module's parameters are not served\n", file.c_str());
  if (const size_t outside = drive.InstallParameters(std::move(parameters)))
    std::fprintf(stderr, "tolvek-drivesim: %zu parameters lie outside this drive's memory and are refused\n", outside);

  // The log starts with the drive: its power-on record is the first it holds.
  TMessageBuffer messages(drive, options.messages, TSimClock::now());
  drive.SetMessageBuffer(&messages);
  drive.AddActivity(std::make_unique<TMessageBufferActivity>(messages));

  // The recorder samples on the live signals' base tick unless told otherwise, so a counter
  // signal advances by exactly the sample divider from one sample to the next.
  TRecorderConfig recorderConfig = options.recorder;
  if (!options.recorderBaseGiven) recorderConfig.baseTimeNs = description.liveSignals.baseTickUs * 1000;
  auto recorder = std::make_unique<TRecorder>(drive, &liveSignals, recorderConfig);
  drive.SetRecorder(recorder.get());
  drive.AddActivity(std::move(recorder));

  if (description.axo.present) {
    TAxoControllerConfig axo = description.axo;
    axo.busyEvery = static_cast<uint16_t>(options.axoBusyEvery);
    drive.AddActivity(std::make_unique<TAxoController>(drive, std::move(axo), TSimClock::now()));
  }

  TCommandTable table;
  table.Add(StandardCommandRows());
  table.Add(ParameterCommandRows());
  table.Add(MessageCommandRows());
  table.Add(RecorderCommandRows());
  table.Add(AxoCommandRows());

  // Signals are read from a descriptor by the serve loop; block them before any thread or wait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<TTranscript> transcript;
  if (!options.logFile.empty()) transcript = std::make_unique<TTranscript>(options.logFile);
  TPtyPort port;
  if (!options.linkFile.empty()) port.CreateLink(options.linkFile);

  TSimCounters counters;
  TLineOutput output(port.MasterFd(), options.baud, options.faults, transcript.get(), counters);
  std::unique_ptr<TDriveLink> link;
  if (options.link == TLinkKind::Rs)
    link = std::make_unique<TRsDriveLink>(table, drive, output, counters);
  else
    link = std::make_unique<TTp1DriveLink>(drive, output, counters, options.tp1ChunkLimit);

  std::printf("%s\n", port.DevicePath().c_str());
  std::fflush(stdout);
  ServeDrive(port, *link, drive, output, transcript.get(), counters,
             {options.stdinLifetime ? STDIN_FILENO : -1, std::chrono::microseconds(options.spinUs)});
  PrintCounters(counters);
  return 0;
}

}  // namespace
}  // namespace tolvek

int main(int argc, char** argv) {
  try {
    return tolvek::Run(argc, argv);
  } catch (const tolvek::EError& e) {
    std::fprintf(stderr, "tolvek-drivesim: %s\n", e.what());
    return 2;
  }
}
