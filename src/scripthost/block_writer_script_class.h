// "BlockWriter": scripts write a memory block of a drive through its Talk service, to memory,
// to flash or as encoded flash data, from hexadecimal or binary text.
#pragma once

#include <memory>

#include "comm/block_writer.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"
#include "scripthost/talk_service_binding.h"

namespace tolvek {

class TScriptHostSystem;
class TTalkClient;

// The block writer of one script object, bound to one device's Talk service.
class TTalkBlockWriter {
public:
  explicit TTalkBlockWriter(TTalkClient& client);
  const char* ClassName() const { return "TTalkBlockWriter"; }

  TTalkServiceBinding Service;
  TBlockWriter Writer;
  TScriptWaiter Waiter;
};

// Creation pops the device name. A kind operand is a Boolean: false writes memory (0x31), true
// flash (0x32); "PutEnc" prepares encoded flash data (0x37). "WriteBlock" and "Execute" let the
// script wait for the drive; "GetResult" then tells 0 or the first failed Talk status.
class TTalkBlkWrScriptClass : public THostClass<TTalkBlkWrScriptClass, TTalkBlockWriter> {
public:
  explicit TTalkBlkWrScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TTalkBlkWrScriptClass"; }

  // Pops the device name and binds to its "TalkService".
  std::unique_ptr<TTalkBlockWriter> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TTalkBlockWriter;
  void GetResult(TSelf& self, TContextInterface& context);
  void WriteBlock(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);
  void Put(TSelf& self, TContextInterface& context);
  void PutData(TSelf& self, TContextInterface& context);
  void Execute(TSelf& self, TContextInterface& context);
  void PutBinData(TSelf& self, TContextInterface& context);
  void PutHexData(TSelf& self, TContextInterface& context);
  void GetSize(TSelf& self, TContextInterface& context);
  void PutEnc(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
