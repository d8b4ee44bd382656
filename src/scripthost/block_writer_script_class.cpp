// The "BlockWriter" script class.
#include "scripthost/block_writer_script_class.h"

#include <string>

#include "scripthost/hex_text.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// The writer's kind for a script's Boolean: memory or flash.
int WriteKind(bool flash) { return flash ? 1 : 0; }

}  // namespace

// Completion of the writer continues the waiter, so a script waiting in WriteBlock or Execute
// resumes once the write is done.
TTalkBlockWriter::TTalkBlockWriter(TTalkClient& client) : Writer(client) {
  Writer.OnDone = [this](TBlockWriter&) { Waiter.Continue(); };
}

const TTalkBlkWrScriptClass::TMethod TTalkBlkWrScriptClass::kMethods[] = {
    {"GetResult", &TTalkBlkWrScriptClass::GetResult},
    {"WriteBlock", &TTalkBlkWrScriptClass::WriteBlock},
    {"Clear", &TTalkBlkWrScriptClass::Clear},
    {"Put", &TTalkBlkWrScriptClass::Put},
    {"PutData", &TTalkBlkWrScriptClass::PutData},
    {"Execute", &TTalkBlkWrScriptClass::Execute},
    {"PutBinData", &TTalkBlkWrScriptClass::PutBinData},
    {"PutHexData", &TTalkBlkWrScriptClass::PutHexData},
    {"GetSize", &TTalkBlkWrScriptClass::GetSize},
    {"PutEnc", &TTalkBlkWrScriptClass::PutEnc},
};

TTalkBlkWrScriptClass::TTalkBlkWrScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

// Pops the device name only after binding the new writer to that device's service.
std::unique_ptr<TTalkBlockWriter> TTalkBlkWrScriptClass::MakeObject(TContextInterface& context) {
  const std::string deviceName = context.StringAt(0);
  TDeviceManager& devices = system_.DeviceManager();
  auto self = std::make_unique<TTalkBlockWriter>(system_.TalkClient());
  self->Service.Bind(devices, deviceName);
  context.Drop(1);
  return self;
}

void TTalkBlkWrScriptClass::GetResult(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Writer.Result());
}

// Operand 0 is the flash flag, operand 1 the hex text and operand 2 the address. The writer is
// cleared, given one target and its data, and started at once. The three operands are dropped
// before the script waits.
void TTalkBlkWrScriptClass::WriteBlock(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  const bool flash = context.BooleanAt(0);
  // The text is converted first: a malformed one leaves the writer as it was.
  const std::string bytes = HexToBin(context.StringAt(1));
  const uint32_t address = static_cast<uint32_t>(context.Int64At(2));
  TTalkLink& service = self.Service.Get(self.ClassName(), "WriteBlock");
  self.Writer.Clear();
  // A flash flag of true gives kind 1 and false gives kind 0.
  self.Writer.Put(service, address, WriteKind(flash));
  self.Writer.PutData(bytes);
  self.Writer.Execute();
  context.Drop(3);
  context.SetReexec(0);
  self.Waiter.Wait(context);
}

void TTalkBlkWrScriptClass::Clear(TSelf& self, TContextInterface&) { self.Writer.Clear(); }

// Adds a target to what is already prepared without clearing it. Data then follows through
// PutData, PutBinData or PutHexData, and Execute starts the write.
void TTalkBlkWrScriptClass::Put(TSelf& self, TContextInterface& context) {
  const bool flash = context.BooleanAt(0);
  const uint32_t address = static_cast<uint32_t>(context.Int64At(1));
  self.Writer.Put(self.Service.Get(self.ClassName(), "Put"), address, WriteKind(flash));
  context.Drop(2);
}

void TTalkBlkWrScriptClass::PutData(TSelf& self, TContextInterface& context) {
  // The hex text is converted to bytes before it is added.
  self.Writer.PutData(HexToBin(context.StringAt(0)));
  context.Drop(1);
}

// Does nothing when the re-execution mark is nonzero. Otherwise it starts the prepared write and
// waits for OnDone.
void TTalkBlkWrScriptClass::Execute(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  // The writer keeps the service of its preparation: it must still be there.
  self.Service.Get(self.ClassName(), "Execute");
  self.Writer.Execute();
  context.SetReexec(0);
  self.Waiter.Wait(context);
}

void TTalkBlkWrScriptClass::PutBinData(TSelf& self, TContextInterface& context) {
  // The string's bytes are added as they are, without any conversion.
  self.Writer.PutData(context.StringAt(0));
  context.Drop(1);
}

// Behaves exactly like PutData: it pops one hex text.
void TTalkBlkWrScriptClass::PutHexData(TSelf& self, TContextInterface& context) { PutData(self, context); }

void TTalkBlkWrScriptClass::GetSize(TSelf& self, TContextInterface& context) {
  // Reports the writer's own total rather than a stored field, so it covers everything put since
  // the last Clear.
  context.PushInt64(static_cast<int64_t>(self.Writer.Total()));
}

void TTalkBlkWrScriptClass::PutEnc(TSelf& self, TContextInterface& context) {
  // Pops only the address; the encoded target is added next to anything already prepared.
  const uint32_t address = static_cast<uint32_t>(context.Int64At(0));
  self.Writer.PutEncoded(self.Service.Get(self.ClassName(), "PutEnc"), address);
  context.Drop(1);
}

}  // namespace tolvek
