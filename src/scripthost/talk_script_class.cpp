// The "TalkInterface" script class.
#include "scripthost/talk_script_class.h"

namespace tolvek {

namespace {

// A request method: once the completion has continued the script the request is over;
// otherwise `start` pops the operands and sends, and the script waits for the completion.
template <class Start>
void Request(TTalkInterfaceImplementation& talk, TContextInterface& context, Start&& start) {
  // A nonzero re-execution value means the completion has already continued the script, so nothing
  // is popped or sent again.
  if (context.GetReexec() != 0) return;
  // Runs before Wait, so a failure (interface not ready, device deleted) reaches the script
  // without it being made to wait.
  start();
  context.SetReexec(0);
  talk.Waiter.Wait(context);
}

// Only the low 8 bits are kept: 0x1FF becomes 0xFF.
uint8_t PopByte(TContextInterface& context) { return static_cast<uint8_t>(PopWord(context)); }

}  // namespace

// Script-visible names; "DeviceLogin" maps to the interface's LoginDevice.
const TTalkScriptClass::TMethod TTalkScriptClass::kMethods[] = {
    {"GetAddress", &TTalkScriptClass::GetAddress},
    {"GetData", &TTalkScriptClass::GetData},
    {"GetResult", &TTalkScriptClass::GetResult},
    {"ReadMemory", &TTalkScriptClass::ReadMemory},
    {"WriteMemory", &TTalkScriptClass::WriteMemory},
    {"WriteFlash", &TTalkScriptClass::WriteFlash},
    {"StartProgram", &TTalkScriptClass::StartProgram},
    {"StopProgram", &TTalkScriptClass::StopProgram},
    {"EraseFlash", &TTalkScriptClass::EraseFlash},
    {"ResetDevice", &TTalkScriptClass::ResetDevice},
    {"DeviceLogin", &TTalkScriptClass::DeviceLogin},
    {"DeviceLogout", &TTalkScriptClass::DeviceLogout},
    {"ClearInstancePar", &TTalkScriptClass::ClearInstancePar},
    {"ClearInstanceAll", &TTalkScriptClass::ClearInstanceAll},
    {"SetInstanceDefPar", &TTalkScriptClass::SetInstanceDefPar},
    {"CopyRamToFlash", &TTalkScriptClass::CopyRamToFlash},
};

TTalkScriptClass::TTalkScriptClass(TScriptHostSystem& system) : THostClass(kMethods), factory_(system) {}

std::unique_ptr<TTalkInterfaceImplementation> TTalkScriptClass::MakeObject(TContextInterface& context) {
  // The name is popped before creation; if the interface cannot be made, its error passes on and
  // nothing is allocated.
  const std::string deviceName = context.PopString();
  std::unique_ptr<TTalkInterfaceImplementation> talk(factory_.CreateInterface(deviceName));
  // Every finished request resumes the script waiting on this interface; the user value is not
  // used.
  talk->SetCompletion([](uint32_t, TTalkInterfaceImplementation& done) { done.Waiter.Continue(); }, 0);
  return talk;
}

// These getters report the state left by the last finished request and send nothing.
void TTalkScriptClass::GetAddress(TTalk& talk, TContextInterface& context) { context.PushInt64(talk.GetAddress()); }
void TTalkScriptClass::GetData(TTalk& talk, TContextInterface& context) { context.PushInt64(talk.GetData()); }
void TTalkScriptClass::GetResult(TTalk& talk, TContextInterface& context) { context.PushInt64(talk.GetResult()); }

void TTalkScriptClass::ReadMemory(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.ReadMemory(PopWord(context)); });
}

void TTalkScriptClass::WriteMemory(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] {
    // The value is on top of the stack and the address below it, so a script pushes the address
    // first.
    const uint32_t value = PopWord(context);
    talk.WriteMemory(PopWord(context), value);
  });
}

void TTalkScriptClass::WriteFlash(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] {
    const uint32_t value = PopWord(context);
    // Same operand order as WriteMemory: value popped first, then address.
    talk.WriteFlash(PopWord(context), value);
  });
}

void TTalkScriptClass::StartProgram(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.StartProgram(PopWord(context)); });
}

void TTalkScriptClass::StopProgram(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.StopProgram(); });
}

void TTalkScriptClass::EraseFlash(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.EraseFlash(PopWord(context)); });
}

void TTalkScriptClass::ResetDevice(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.ResetDevice(); });
}

void TTalkScriptClass::DeviceLogin(TTalk& talk, TContextInterface& context) {
  // Only the first 16 characters of the popped string are sent.
  Request(talk, context, [&] { talk.LoginDevice(context.PopString()); });
}

void TTalkScriptClass::DeviceLogout(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.DeviceLogout(); });
}

void TTalkScriptClass::ClearInstancePar(TTalk& talk, TContextInterface& context) {
  // The popped word is cut to its low byte before it is sent.
  Request(talk, context, [&] { talk.ClearInstancePar(PopByte(context)); });
}

void TTalkScriptClass::ClearInstanceAll(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.ClearInstanceAll(PopByte(context)); });
}

void TTalkScriptClass::SetInstanceDefPar(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] { talk.SetInstanceDefPar(PopByte(context)); });
}

void TTalkScriptClass::CopyRamToFlash(TTalk& talk, TContextInterface& context) {
  Request(talk, context, [&] {
    // Popped in reverse of the push order: count, then addressB, then addressA.
    const uint32_t count = PopWord(context);
    const uint32_t addressB = PopWord(context);
    const uint32_t addressA = PopWord(context);
    // The count is cut to 16 bits: 70000 becomes 4464.
    talk.CopyRamToFlash(addressA, addressB, static_cast<uint16_t>(count));
  });
}

}  // namespace tolvek
