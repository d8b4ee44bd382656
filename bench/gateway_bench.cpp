// Talk word round trips against the simulated drive, once directly and once through the TCP
// message gateway over 127.0.0.1 (a server and a client gateway node in this process, the
// Talk service in network-client mode), in the same run.
//
// Direct/Gateway: "per_second" is round trips per second; Gateway's "ratio" is its rate
// against the direct rate measured just before it, so the gateway's cost shows as 1 - ratio.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_registry.h"
#include "comm/remote_node.h"
#include "comm/remote_server.h"
#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "comm/talk_service.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "kernel/scheduler.h"
#include "platform/main_loop.h"
#include "script/object_text.h"

namespace {

using namespace tolvek;

// <build>/bench/x -> <build>/bin/tolvek-drivesim.
std::string SimPath() {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "bin" / "tolvek-drivesim").string();
}

class TSim {
public:
  TSim() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::string path = SimPath();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(2);
      char* argv[] = {path.data(), nullptr};
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') device_ += c;
    ::close(out[0]);
    if (device_.empty()) throw std::runtime_error("no simulator device (is tolvek-drivesim built?)");
  }
  ~TSim() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& Device() const { return device_; }

private:
  pid_t pid_ = -1;
  std::string device_;
};

constexpr const char* kDevices =
    "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile "
    "'Devices\\ServiceProfiles\\Talk' ] ] ] ] /ServiceProfiles [D /Talk [D /Name 'TalkService' ] ] ]";

// A logged-in device on COM1, reached directly or through the gateway.
class TStack {
public:
  explicit TStack(bool viaGateway) {
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    server_ = std::make_unique<TTalkServer>();
    server_->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200));
    if (viaGateway) {
      gatewayServer_ = std::make_unique<TMxRemoteServer>();
      gatewayServer_->Listen("0", 100);
      gatewayClient_ = std::make_unique<TMxRemoteNode>();
      gatewayClient_->Connect("127.0.0.1", std::to_string(gatewayServer_->LocalPort()), TTalkService::kNetworkClientDomain);
      if (!Loop.RunUntil([&] { return gatewayClient_->Connected() && gatewayServer_->Node(100); }, 10000))
        throw std::runtime_error("gateway did not connect");
      TTalkService::SetNetworkClient(true);
    }
    Client.RegisterStandardPatterns();
    configuration_.SetKey("Devices", StrToObj(kDevices).Get());
    devices_ = std::make_unique<TDeviceManager>(configuration_);
    devices_->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    TDevice& device = devices_->CreateDevice("Drive", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    Talk = &dynamic_cast<TBasicTalkService&>(device.GetService("TalkService"));
    Talk->RequestNode = server_->RequestQueue().Node()->Number();
    Talk->ControlNode = server_->ControlQueue().Node()->Number();
    bool started = false;
    device.StartupServices([&](TDevice&) { started = true; });
    if (!Loop.RunUntil([&] { return started; }, 30000) || Talk->State() != ssStarted)
      throw std::runtime_error("login failed: " + Talk->ErrorText());
  }
  ~TStack() {
    devices_.reset();
    gatewayClient_.reset();
    gatewayServer_.reset();
    server_.reset();
    TTalkService::SetNetworkClient(false);
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  THeadlessMainLoop Loop;

private:
  TMxScheduler scheduler_{&Loop};
  TSim sim_;
  std::unique_ptr<TTalkServer> server_;
  std::unique_ptr<TMxRemoteServer> gatewayServer_;
  std::unique_ptr<TMxRemoteNode> gatewayClient_;

public:
  TTalkClient Client;
  TBasicTalkService* Talk = nullptr;

private:
  TProgramRegistry configuration_;
  std::unique_ptr<TDeviceManager> devices_;
};

double directPerSecond = 0;

double RoundTrips(benchmark::State& state, bool viaGateway) {
  TStack stack(viaGateway);
  TTalkActor* actor = stack.Client.GetActor();
  int64_t trips = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    actor->Clear();
    stack.Talk->Commands.ReadMemory.AddRequest(*actor, 0, 0x100);
    actor->Execute();
    stack.Loop.RunUntil([&] { return !actor->IsBusy(); }, 10000);
    if (actor->GetStatus() != 0) state.SkipWithError("read failed");
    ++trips;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  stack.Client.ReturnActor(actor);
  const double perSecond = static_cast<double>(trips) / elapsed.count();
  state.counters["per_second"] = perSecond;
  return perSecond;
}

void Direct(benchmark::State& state) { directPerSecond = RoundTrips(state, false); }
BENCHMARK(Direct)->UseRealTime()->MinTime(3.0);

void Gateway(benchmark::State& state) {
  const double perSecond = RoundTrips(state, true);
  if (directPerSecond > 0) state.counters["ratio"] = perSecond / directPerSecond;
}
BENCHMARK(Gateway)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
