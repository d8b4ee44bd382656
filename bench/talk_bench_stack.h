// What the Talk benchmarks share: the simulated drive as a child process, and a device logged
// in to it on COM1 through the whole PC-side stack (actor, Talk server, server actor, RS link
// driver, serial port), reached directly or through the TCP message gateway over 127.0.0.1 (a
// gateway server and client node in this process, the Talk service in network-client mode).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/program_registry.h"
#include "comm/remote_node.h"
#include "comm/remote_server.h"
#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "kernel/scheduler.h"
#include "platform/main_loop.h"
#include "script/object_text.h"

namespace tolvek::bench {

// <build>/bench/x -> <build>/bin/tolvek-drivesim.
inline std::string SimPath() {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "bin" / "tolvek-drivesim").string();
}

// The simulator with `args`, its device path read from its first output line.
class TSim {
public:
  explicit TSim(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    args.insert(args.begin(), SimPath());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(2);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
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
  TSim(const TSim&) = delete;
  TSim& operator=(const TSim&) = delete;
  const std::string& Device() const { return device_; }

private:
  pid_t pid_ = -1;
  std::string device_;
};

inline constexpr int kStackBaud = 115200;

// A logged-in device on COM1, the simulator (started with `simOptions`) behind it.
class TStack {
public:
  explicit TStack(const std::vector<std::string>& simOptions, bool viaGateway = false) : sim_(simOptions) {
    ::setenv("TOLVEK_PORT_COM1", sim_.Device().c_str(), 1);
    server_ = std::make_unique<TTalkServer>();
    server_->RegisterPort("COM1", std::make_unique<TRsDriver>(1, kStackBaud));
    if (viaGateway) {
      gatewayServer_ = std::make_unique<TMxRemoteServer>(&server_->ThreadManager());
      gatewayServer_->Listen("0", 100);
      gatewayClient_ = std::make_unique<TMxRemoteNode>();
      gatewayClient_->ServeOnMainThread(Loop);
      gatewayClient_->SetTalkServerNodes(server_->RequestQueue().Node()->Number(),
                                         server_->ControlQueue().Node()->Number());
      gatewayClient_->Connect("127.0.0.1", std::to_string(gatewayServer_->LocalPort()),
                              TTalkService::kNetworkClientDomain);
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
  TStack(const TStack&) = delete;
  TStack& operator=(const TStack&) = delete;

  // One single-word read with `actor`, served to its end; answers whether it succeeded.
  bool ReadWord(TTalkActor& actor) {
    actor.Clear();
    Talk->Commands.ReadMemory.AddRequest(actor, 0, 0x100);
    actor.Execute();
    Loop.RunUntil([&] { return !actor.IsBusy(); }, 10000);
    return actor.GetStatus() == 0;
  }

  THeadlessMainLoop Loop;

private:
  static constexpr const char* kDevices =
      "[D /Profiles [D /Drive [D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile "
      "'Devices\\ServiceProfiles\\Talk' ] ] ] ] /ServiceProfiles [D /Talk [D /Name 'TalkService' ] ] ]";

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

}  // namespace tolvek::bench
