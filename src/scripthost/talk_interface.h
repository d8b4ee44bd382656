// The Talk interface: single Talk requests to one device's drive through the device's Talk
// service and one actor of the Talk client's pool, one request at a time. Scripts reach it
// through "TalkInterface"; host code gets it from the Talk interface factory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scripthost/device_binding.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

class TBasicTalkService;
class TDeviceManager;
class TTalkActor;
class TTalkClient;

class TTalkInterfaceImplementation {
public:
  // Called with the user value and the interface when a request has finished.
  using TCompletion = std::function<void(uint32_t userValue, TTalkInterfaceImplementation& talkInterface)>;

  // The request in progress.
  enum TPendingKind : uint8_t {
    pkNone = 0,
    pkReadMemory = 1,
    pkWriteMemory = 2,
    pkWriteFlash = 3,
    pkStartProgram = 4,
    pkStopProgram = 5,
    pkEraseFlash = 6,
    pkReset = 7,
    pkLogin = 8,
    pkLogout = 9,
    pkClearInstancePar = 10,
    pkClearInstanceAll = 11,
    pkSetInstanceDefPar = 12,
    pkCopyRamToFlash = 13,
  };

  // Binds to the "TalkService" of the device `deviceName` (the device manager's failures pass
  // on; a service that is no TBasicTalkService is the invalid cast) and takes an actor from
  // the client's pool.
  TTalkInterfaceImplementation(TTalkClient& client, TDeviceManager& devices, const std::string& deviceName);
  // Returns the actor to the pool; an actor still waiting for its answer goes back when the
  // answer is in.
  ~TTalkInterfaceImplementation();
  TTalkInterfaceImplementation(const TTalkInterfaceImplementation&) = delete;
  TTalkInterfaceImplementation& operator=(const TTalkInterfaceImplementation&) = delete;

  const char* ClassName() const { return "TTalkInterfaceImplementation"; }

  void SetCompletion(TCompletion completion, uint32_t userValue);

  // Each starts one request and returns; the completion tells its end. While a request is
  // pending each fails "TalkInterface.<operation>: interface not ready"; once the device is
  // deleted, "TalkInterface.<operation>: device '<name>' was deleted".
  void ReadMemory(uint32_t address);
  void WriteMemory(uint32_t address, uint32_t value);
  void WriteFlash(uint32_t address, uint32_t value);
  void StartProgram(uint32_t address);
  void StopProgram();
  void EraseFlash(uint32_t address);
  void ResetDevice();
  // Only the first 16 characters of `text` travel.
  void LoginDevice(std::string_view text);
  void DeviceLogout();
  void CopyRamToFlash(uint32_t addressA, uint32_t addressB, uint16_t count);
  void ClearInstancePar(uint8_t value);
  void ClearInstanceAll(uint8_t value);
  void SetInstanceDefPar(uint8_t value);

  // The value of the last read (valid when its result was 0), or of the last word written.
  uint32_t GetData() const { return data_; }
  // The address of the last request that had one.
  uint32_t GetAddress() const { return address_; }
  // The status of the last finished request: 0 success, else a Talk status code.
  uint32_t GetResult() const { return result_; }
  uint8_t PendingKind() const { return pending_; }
  const std::string& DeviceName() const { return device_.Name(); }

  // The script waiting for this interface's request, kept by the script class.
  TScriptWaiter Waiter;

private:
  template <class AddRequest>
  void Request(TPendingKind kind, const char* operation, AddRequest&& addRequest);
  // The Talk service, if its device still has it.
  TBasicTalkService* LiveService() const;
  void Done();

  TCompletion completion_;
  uint32_t userValue_ = 0;
  uint32_t data_ = 0;
  uint32_t address_ = 0;
  uint32_t result_ = 0;
  TTalkClient& client_;
  TTalkActor* actor_ = nullptr;
  TDeviceBinding device_;
  TBasicTalkService* service_ = nullptr;
  uint8_t pending_ = pkNone;
};

}  // namespace tolvek
