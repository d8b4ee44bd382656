// Writing one 4,096-sample curve into the object sector through the installation's
// CurveWriter.sct, as "Write Object Sector" does it, against the simulated drive paced at
// 115200 baud. The counter "ratio" is the measured time of a write over the wire time of its
// bytes (write-block requests of at most 250 data bytes with command, 3 address bytes and 3
// bytes of link framing; answers of command and status with link framing; 10 bits per byte):
// the rest is the PC's own work, the script included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "curves/curve_generators.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/data_object.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/drive_service.h"
#include "devices/module_service.h"
#include "devices/talk_service.h"
#include "kernel/scheduler.h"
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
    [D /Name 'DriveService' /Profile 'Devices\ServiceProfiles\Drive' ]
    [D /Name 'CurveService' /Profile 'Devices\ServiceProfiles\Curves' ]
  ] ] ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Modules [D /Name 'ModuleService' ]
    /Drive [D /Name 'DriveService' ] /Curves [D /Name 'CurveService' ] ]
])";

constexpr int kSamples = 4096;

size_t WriteWireBytes(size_t dataBytes) {
  constexpr size_t kLink = 3, kChunk = 250;
  size_t bytes = 0;
  for (size_t left = dataBytes; left > 0;) {
    const size_t chunk = std::min(left, kChunk);
    bytes += (1 + 3 + chunk + kLink) + (2 + kLink);
    left -= chunk;
  }
  return bytes;
}

class TWriteStack {
public:
  TWriteStack() : sim_({"--baud", std::to_string(bench::kStackBaud)}) {
    const std::string bin = bench::SimPath().substr(0, bench::SimPath().rfind('/') + 1);
    ::setenv("TOLVEK_HOME", bin.c_str(), 1);
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    InstallStorage(storage_, bin);
    AnnounceScriptClasses(storage_, scripts_);
    types_.RegisterStandardTypes();
    curves_.RegisterStandardWizards();
    curves_.LoadCurveTypes(TCurveManager::kCurveTypesUrl);
    curves_.LoadCurveInfo(TCurveManager::kCurveInfoUrl);
    client_.RegisterStandardPatterns();
    server_.RegisterPort("COM1", std::make_unique<TRsDriver>(1, bench::kStackBaud));
    configuration_.SetKey("Devices", StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices_->RegisterDeviceService("ModuleService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TModuleService>(device, profile, client_);
    });
    devices_->RegisterDeviceService("DriveService", DeviceServiceClass<TDriveService>());
    devices_->RegisterDeviceService("CurveService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TCurveService>(device, profile, &curves_);
    });
    scripts_.SetDeviceManager(devices_.get());
    scripts_.SetTalkServer(&server_);
    scripts_.SetTalkClient(&client_);
    TDevice& device = devices_->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    auto& talk = dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    talk.RequestNode = server_.RequestQueue().Node()->Number();
    talk.ControlNode = server_.ControlQueue().Node()->Number();
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    if (!Loop.RunUntil([&] { return started; }, 60000)) throw std::runtime_error("the device did not start");
    Service = &dynamic_cast<TCurveService&>(device.GetService("CurveService"));
    if (Service->State() != ssStarted) throw std::runtime_error("the curve service did not start");
    const TProfileLimits move{0, 0.1, 0.5, 2, 4};
    Service->AddGeneratedCurve("Move", "Point To Point", "LinPosTime", PointToPointTime(move), move, kSamples);
  }
  ~TWriteStack() {
    devices_.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  void Write() {
    Service->WriteCurves();
    Loop.RunUntil([&] { return Service->IsIdle(); }, 120000);
    if (!Service->LastError().empty()) throw std::runtime_error(Service->LastError());
  }

  THeadlessMainLoop Loop;

private:
  TMxScheduler scheduler_{&Loop};
  bench::TSim sim_;
  TStorageManager storage_;
  TScriptHostSystem scripts_;
  TTalkServer server_;
  TTalkClient client_;
  TEloDataTypeList types_;
  TCurveManager curves_;
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;

public:
  TCurveService* Service = nullptr;
};

void WriteCurve(benchmark::State& state) {
  TWriteStack stack;
  stack.Write();  // the script task and the writer's first loading are made once
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) stack.Write();
  const double perWrite =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
  const double wire = static_cast<double>(WriteWireBytes(8 + 46 + 4 * kSamples)) * 10.0 / bench::kStackBaud;
  state.counters["wire_ms"] = wire * 1000.0;
  state.counters["write_ms"] = perWrite * 1000.0;
  state.counters["ratio"] = perWrite / wire;
}
BENCHMARK(WriteCurve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
