// The "BlockReader" script class.
#include "scripthost/block_reader_script_class.h"

#include <string>
#include <vector>

#include "scripthost/hex_text.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// A count of bytes a script asks for; a negative one asks for none.
size_t ByteCount(int64_t count) { return count < 0 ? 0 : static_cast<size_t>(count); }

}  // namespace

// When the reader reports it is done, the waiter continues, so a script waiting in ReadBlock or
// Execute resumes once the drive has answered.
TTalkBlockReader::TTalkBlockReader(TTalkClient& client) : Reader(client) {
  Reader.OnDone = [this](TBlockReader&) { Waiter.Continue(); };
}

const TTalkBlkRdScriptClass::TMethod TTalkBlkRdScriptClass::kMethods[] = {
    {"GetData", &TTalkBlkRdScriptClass::GetData},
    {"GetResult", &TTalkBlkRdScriptClass::GetResult},
    {"ReadBlock", &TTalkBlkRdScriptClass::ReadBlock},
    {"Reset", &TTalkBlkRdScriptClass::Reset},
    {"GetBinData", &TTalkBlkRdScriptClass::GetBinData},
    {"GetHexData", &TTalkBlkRdScriptClass::GetHexData},
    {"GetSize", &TTalkBlkRdScriptClass::GetSize},
    {"Setup", &TTalkBlkRdScriptClass::Setup},
    {"Execute", &TTalkBlkRdScriptClass::Execute},
};

TTalkBlkRdScriptClass::TTalkBlkRdScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

// The device name is read at operand 0 and dropped only after the new object has been bound to the
// device's service.
std::unique_ptr<TTalkBlockReader> TTalkBlkRdScriptClass::MakeObject(TContextInterface& context) {
  const std::string deviceName = context.StringAt(0);
  TDeviceManager& devices = system_.DeviceManager();
  auto self = std::make_unique<TTalkBlockReader>(system_.TalkClient());
  self->Service.Bind(devices, deviceName);
  context.Drop(1);
  return self;
}

// Words are built only when the last read ended with result 0; otherwise an empty array is pushed.
// Reset comes first, so reading starts over from the block's start.
void TTalkBlkRdScriptClass::GetData(TSelf& self, TContextInterface& context) {
  std::vector<int64_t> words;
  if (self.Reader.Result() == 0) {
    self.Reader.Reset();
    // For example, Size 7 gives 3 words, and the last odd byte is not read.
    const size_t count = self.Size / 2;
    words.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      uint8_t bytes[2];
      self.Reader.ReadBytes(bytes, 2);
      // The first byte is the low one: bytes 0x34, 0x12 give 0x1234 (4660).
      words.push_back(bytes[0] | bytes[1] << 8);
    }
  }
  PushInt64Array(context, words);
}

void TTalkBlkRdScriptClass::GetResult(TSelf& self, TContextInterface& context) {
  context.PushInt64(self.Reader.Result());
}

// Operand 0 is the word count and operand 1 the address. The byte size is twice the count, so 8
// words read 16 bytes and a negative count reads none.
void TTalkBlkRdScriptClass::ReadBlock(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  const int64_t words = context.Int64At(0);
  const uint32_t address = static_cast<uint32_t>(context.Int64At(1));
  const uint32_t size = static_cast<uint32_t>(2 * ByteCount(words));
  TTalkLink& service = self.Service.Get(self.ClassName(), "ReadBlock");
  self.Reader.Clear();
  self.Reader.Put(service, address, size);
  // Size keeps the requested byte count; GetData and GetSize use it later.
  self.Size = size;
  self.Reader.Execute();
  context.Drop(2);
  context.SetReexec(0);
  // The script waits here until OnDone calls Waiter.Continue.
  self.Waiter.Wait(context);
}

void TTalkBlkRdScriptClass::Reset(TSelf& self, TContextInterface&) { self.Reader.Reset(); }

void TTalkBlkRdScriptClass::GetBinData(TSelf& self, TContextInterface& context) {
  // Reads up to the count of bytes from the reader; a negative count reads none.
  const std::string bytes = self.Reader.ReadBytes(ByteCount(context.Int64At(0)));
  context.Drop(1);
  context.PushString(bytes);
}

void TTalkBlkRdScriptClass::GetHexData(TSelf& self, TContextInterface& context) {
  const std::string bytes = self.Reader.ReadBytes(ByteCount(context.Int64At(0)));
  context.Drop(1);
  context.PushString(BinToHex(bytes));
}

void TTalkBlkRdScriptClass::GetSize(TSelf& self, TContextInterface& context) { context.PushInt64(self.Size); }

// Unlike ReadBlock, the count here is in bytes (operand 0, address at operand 1), and nothing is
// cleared or started. Execute runs what was prepared.
void TTalkBlkRdScriptClass::Setup(TSelf& self, TContextInterface& context) {
  const uint32_t size = static_cast<uint32_t>(ByteCount(context.Int64At(0)));
  const uint32_t address = static_cast<uint32_t>(context.Int64At(1));
  self.Reader.Put(self.Service.Get(self.ClassName(), "Setup"), address, size);
  self.Size = size;
  context.Drop(2);
}

// A call with a nonzero re-execution mark does nothing. Otherwise it runs the earlier preparation
// and waits like ReadBlock.
void TTalkBlkRdScriptClass::Execute(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  // The reader keeps the service of its preparation: it must still be there.
  self.Service.Get(self.ClassName(), "Execute");
  self.Reader.Execute();
  context.SetReexec(0);
  self.Waiter.Wait(context);
}

}  // namespace tolvek
