// "TalkInterface": scripts send single Talk requests to a device's drive and wait for each.
#pragma once

#include <string>

#include "script/script_class.h"
#include "scripthost/talk_interface_factory.h"

namespace tolvek {

class TScriptHostSystem;

// Creation pops the device name. Methods in index order: "GetAddress", "GetData",
// "GetResult", "ReadMemory", "WriteMemory", "WriteFlash", "StartProgram", "StopProgram",
// "EraseFlash", "ResetDevice", "DeviceLogin", "DeviceLogout", "ClearInstancePar",
// "ClearInstanceAll", "SetInstanceDefPar", "CopyRamToFlash".
class TTalkScriptClass : public TScriptClass {
public:
  explicit TTalkScriptClass(TScriptHostSystem& system) : factory_(system) {}

  void* CreateScriptObject(TContextInterface& context) override;
  void DestroyScriptObject(void* handle) override;
  void CallMethod(void* handle, int32_t index, TContextInterface& context) override;
  std::string GetMethodName(int32_t index) override;

private:
  TTalkInterfaceFactoryImplementation factory_;
};

}  // namespace tolvek
