// A full read of the drive's message log, as "Read messages" does it, against the simulated
// drive paced at 115200 baud: the four 0x04 exchanges, the installation's reader script with
// its block reads of the whole 1024-byte ring, and the decoding of its 64 records. The counter
// "ratio" is the measured time of a read over the wire time of its bytes (requests and answers
// in their link frames, 10 bits per byte): the rest is the PC's own work, the script included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/talk_actor.h"
#include "drive_bench_stack.h"
#include "messages/messages_manager.h"
#include "messages/messages_service.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"

namespace {

using namespace tolvek;

// Bytes on the line for one read of a ring of `ringBytes` with read blocks of at most
// `maxChunk` bytes: every frame is its Talk frame and three bytes of link framing.
size_t ReadWireBytes(size_t ringBytes, size_t maxChunk) {
  constexpr size_t kLink = 3;
  size_t bytes = (2 + kLink) * 4;                        // the four 0x04 requests
  bytes += (4 + kLink) + (7 + kLink) + 2 * (8 + kLink);  // and their answers
  for (size_t left = ringBytes; left > 0;) {
    const size_t chunk = std::min(left, maxChunk);
    bytes += (5 + kLink) + (2 + chunk + kLink);  // read block: command, address, count; answer
    left -= chunk;
  }
  return bytes;
}

// The installation beside this build's executables, a logged-in device on the paced drive
// with the messages service, and a full ring.
class TReadStack {
public:
  TReadStack() : drive_({"--baud", std::to_string(bench::kStackBaud)}, bench::kStackBaud) {
    AnnounceScriptClasses(drive_.Install(), scripts_);
    drive_.MakeDevices("Drive", {"TalkService", "ModuleService", "UnitService", "MessagesService"})
        .RegisterDeviceService("MessagesService", drive_.WithClient<TMessagesService>(&manager_));
    drive_.BindScripts(scripts_);
    drive_.Start("Drive1", "Drive", 60000);
    Service = &drive_.Started<TMessagesService>("MessagesService", "messages service");
    // 64 refused flash writes fill the ring with records of their own.
    TTalkActor* actor = drive_.Client.GetActor();
    actor->Clear();
    for (int i = 0; i < 64; ++i) drive_.Talk->Commands.WriteFlash.AddRequest(*actor, 0, 0x800000 + 2 * i, 0xFFFF);
    actor->Execute();
    drive_.Loop.RunUntil([&] { return !actor->IsBusy(); }, 60000);
    drive_.Client.ReturnActor(actor);
  }
  ~TReadStack() { drive_.Close(); }

  // One read, served to its end.
  void Read() {
    Service->ClearMessages();
    Service->ReadMessages();
    drive_.Loop.RunUntil([&] { return Service->ReadState() == TMessagesService::rsIdle; }, 60000);
  }

private:
  bench::TBenchDrive drive_;
  TScriptHostSystem scripts_;
  TMessagesManager manager_;

public:
  TMessagesService* Service = nullptr;
};

void FullRead(benchmark::State& state) {
  TReadStack stack;
  stack.Read();  // the script task and the reader's first loading are made once
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) stack.Read();
  const double perRead =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
  const TMessagesService& service = *stack.Service;
  const double wire = static_cast<double>(ReadWireBytes(static_cast<size_t>(service.Buffer().BufferSize), 252)) *
                      10.0 / bench::kStackBaud;
  state.counters["records"] = static_cast<double>(service.Buffer().NumberOfMsg);
  state.counters["listed"] = static_cast<double>(service.MessageCount());
  state.counters["wire_ms"] = wire * 1000.0;
  state.counters["read_ms"] = perRead * 1000.0;
  state.counters["ratio"] = perRead / wire;
}
BENCHMARK(FullRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
