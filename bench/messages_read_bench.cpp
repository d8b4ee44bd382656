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

#include "comm/rs_driver.h"
#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "devices/unit_service.h"
#include "kernel/scheduler.h"
#include "messages/messages_manager.h"
#include "messages/messages_service.h"
#include "platform/main_loop.h"
#include "runtime/installation.h"
#include "runtime/program_registry.h"
#include "script/object_text.h"
#include "script/storage_manager.h"
#include "scripthost/script_class_table.h"
#include "scripthost/script_host_system.h"
#include "talk_bench_stack.h"

namespace {

using namespace tolvek;

constexpr const char* kDevices = R"([D
  /Profiles [D /Drive [D /DeviceType 'Online' /Services [A
    [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
    [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Modules' ]
    [D /Name 'UnitService' /Profile 'Devices\ServiceProfiles\Units' ]
    [D /Name 'MessagesService' /Profile 'Devices\ServiceProfiles\Messages' ]
  ] ] ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ]
    /Units [D /Name 'UnitService' ] /Messages [D /Name 'MessagesService' ] ]
])";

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
  TReadStack() : sim_({"--baud", std::to_string(bench::kStackBaud)}) {
    const std::string bin = bench::SimPath().substr(0, bench::SimPath().rfind('/') + 1);
    ::setenv("TOLVEK_HOME", bin.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    InstallStorage(storage_, bin);
    AnnounceScriptClasses(storage_, scripts_);
    client_.RegisterStandardPatterns();
    server_.RegisterPort("COM1", std::make_unique<TRsDriver>(1, bench::kStackBaud));
    configuration_.SetKey("Devices", StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices_->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("UnitService", DeviceServiceClass<TUnitService>());
    devices_->RegisterDeviceService("MessagesService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TMessagesService>(device, profile, client_, &manager_);
    });
    scripts_.SetDeviceManager(devices_.get());
    scripts_.SetTalkServer(&server_);
    scripts_.SetTalkClient(&client_);
    TDevice& device = devices_->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    talk_ = &dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk_->RequestNode = server_.RequestQueue().Node()->Number();
    talk_->ControlNode = server_.ControlQueue().Node()->Number();
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    if (!Loop.RunUntil([&] { return started; }, 60000)) throw std::runtime_error("the device did not start");
    Service = &dynamic_cast<TMessagesService&>(device.GetService("MessagesService"));
    if (Service->State() != ssStarted) throw std::runtime_error("the messages service did not start");
    // 64 refused flash writes fill the ring with records of their own.
    TTalkActor* actor = client_.GetActor();
    actor->Clear();
    for (int i = 0; i < 64; ++i) talk_->Commands.WriteFlash.AddRequest(*actor, 0, 0x800000 + 2 * i, 0xFFFF);
    actor->Execute();
    Loop.RunUntil([&] { return !actor->IsBusy(); }, 60000);
    client_.ReturnActor(actor);
  }
  ~TReadStack() {
    devices_.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // One read, served to its end.
  void Read() {
    Service->ClearMessages();
    Service->ReadMessages();
    Loop.RunUntil([&] { return Service->ReadState() == TMessagesService::rsIdle; }, 60000);
  }

  THeadlessMainLoop Loop;

private:
  TMxScheduler scheduler_{&Loop};
  bench::TSim sim_;
  TStorageManager storage_;
  TScriptHostSystem scripts_;
  TTalkServer server_;
  TTalkClient client_;
  TMessagesManager manager_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;
  TBasicTalkService* talk_ = nullptr;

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
