// "TalkInterface": scripts send single Talk requests to a device's drive and wait for each.
#pragma once

#include <memory>
#include <string>

#include "scripthost/host_class.h"
#include "scripthost/talk_interface_factory.h"

namespace tolvek {

class TScriptHostSystem;

// Creation pops the device name. "GetAddress", "GetData" and "GetResult" tell the outcome of
// the last request; every other method sends one request and lets the script wait for it.
class TTalkScriptClass : public THostClass<TTalkScriptClass, TTalkInterfaceImplementation> {
public:
  explicit TTalkScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TTalkScriptClass"; }

  // Pops the device name; the interface is the factory's.
  std::unique_ptr<TTalkInterfaceImplementation> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TTalk = TTalkInterfaceImplementation;
  void GetAddress(TTalk& talk, TContextInterface& context);
  void GetData(TTalk& talk, TContextInterface& context);
  void GetResult(TTalk& talk, TContextInterface& context);
  void ReadMemory(TTalk& talk, TContextInterface& context);
  void WriteMemory(TTalk& talk, TContextInterface& context);
  void WriteFlash(TTalk& talk, TContextInterface& context);
  void StartProgram(TTalk& talk, TContextInterface& context);
  void StopProgram(TTalk& talk, TContextInterface& context);
  void EraseFlash(TTalk& talk, TContextInterface& context);
  void ResetDevice(TTalk& talk, TContextInterface& context);
  void DeviceLogin(TTalk& talk, TContextInterface& context);
  void DeviceLogout(TTalk& talk, TContextInterface& context);
  void ClearInstancePar(TTalk& talk, TContextInterface& context);
  void ClearInstanceAll(TTalk& talk, TContextInterface& context);
  void SetInstanceDefPar(TTalk& talk, TContextInterface& context);
  void CopyRamToFlash(TTalk& talk, TContextInterface& context);

  TTalkInterfaceFactoryImplementation factory_;
};

}  // namespace tolvek
