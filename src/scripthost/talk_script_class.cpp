// The "TalkInterface" script class.
#include "scripthost/talk_script_class.h"

#include <array>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"

namespace tolvek {

namespace {

enum TMethod : int32_t {
  mGetAddress, mGetData, mGetResult, mReadMemory, mWriteMemory, mWriteFlash, mStartProgram, mStopProgram,
  mEraseFlash, mResetDevice, mDeviceLogin, mDeviceLogout, mClearInstancePar, mClearInstanceAll,
  mSetInstanceDefPar, mCopyRamToFlash,
};

constexpr std::array<const char*, 16> kMethodNames = {
    "GetAddress",  "GetData",      "GetResult",        "ReadMemory",       "WriteMemory",       "WriteFlash",
    "StartProgram", "StopProgram", "EraseFlash",       "ResetDevice",      "DeviceLogin",       "DeviceLogout",
    "ClearInstancePar", "ClearInstanceAll", "SetInstanceDefPar", "CopyRamToFlash",
};

// Script integers are used as 32-bit values.
uint32_t PopWord(TContextInterface& context) { return static_cast<uint32_t>(context.PopInt64()); }

// Starts the request of method `index` with its operands.
void StartRequest(TTalkInterfaceImplementation& talk, int32_t index, TContextInterface& context) {
  switch (index) {
    case mReadMemory: talk.ReadMemory(PopWord(context)); return;
    case mWriteMemory:
    case mWriteFlash: {
      const uint32_t value = PopWord(context);
      const uint32_t address = PopWord(context);
      if (index == mWriteMemory) talk.WriteMemory(address, value);
      else talk.WriteFlash(address, value);
      return;
    }
    case mStartProgram: talk.StartProgram(PopWord(context)); return;
    case mStopProgram: talk.StopProgram(); return;
    case mEraseFlash: talk.EraseFlash(PopWord(context)); return;
    case mResetDevice: talk.ResetDevice(); return;
    case mDeviceLogin: talk.LoginDevice(context.PopString()); return;
    case mDeviceLogout: talk.DeviceLogout(); return;
    case mClearInstancePar: talk.ClearInstancePar(static_cast<uint8_t>(PopWord(context))); return;
    case mClearInstanceAll: talk.ClearInstanceAll(static_cast<uint8_t>(PopWord(context))); return;
    case mSetInstanceDefPar: talk.SetInstanceDefPar(static_cast<uint8_t>(PopWord(context))); return;
    case mCopyRamToFlash: {
      const uint32_t count = PopWord(context);
      const uint32_t addressB = PopWord(context);
      const uint32_t addressA = PopWord(context);
      talk.CopyRamToFlash(addressA, addressB, static_cast<uint16_t>(count));
      return;
    }
    default: throw EError(StrFormat("TTalkScriptClass.CallMethod: no method %d", index));
  }
}

}  // namespace

void* TTalkScriptClass::CreateScriptObject(TContextInterface& context) {
  const std::string deviceName = context.PopString();
  TTalkInterfaceImplementation* talk = factory_.CreateInterface(deviceName);
  talk->SetCompletion([](uint32_t, TTalkInterfaceImplementation& done) { done.Waiter.Continue(); }, 0);
  return talk;
}

void TTalkScriptClass::DestroyScriptObject(void* handle) {
  factory_.FreeInterface(static_cast<TTalkInterfaceImplementation*>(handle));
}

std::string TTalkScriptClass::GetMethodName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kMethodNames.size())) return {};
  return kMethodNames[static_cast<size_t>(index)];
}

void TTalkScriptClass::CallMethod(void* handle, int32_t index, TContextInterface& context) {
  auto& talk = *static_cast<TTalkInterfaceImplementation*>(handle);
  switch (index) {
    case mGetAddress: context.PushInt64(talk.GetAddress()); return;
    case mGetData: context.PushInt64(talk.GetData()); return;
    case mGetResult: context.PushInt64(talk.GetResult()); return;
    default:
      // The completion continued the script: the request is over.
      if (context.GetReexec() != 0) return;
      StartRequest(talk, index, context);
      context.SetReexec(0);
      talk.Waiter.Wait(context);
      return;
  }
}

}  // namespace tolvek
