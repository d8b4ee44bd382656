// "BlockReader": scripts read a memory block of a drive through its Talk service and take the
// bytes as words, as binary text or as hexadecimal text.
#pragma once

#include <cstdint>
#include <memory>

#include "comm/block_reader.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"
#include "scripthost/talk_service_binding.h"

namespace tolvek {

class TScriptHostSystem;
class TTalkClient;

// The block reader of one script object, bound to one device's Talk service.
class TTalkBlockReader {
public:
  explicit TTalkBlockReader(TTalkClient& client);
  const char* ClassName() const { return "TTalkBlockReader"; }

  TTalkServiceBinding Service;
  TBlockReader Reader;
  // The byte count of the last preparation.
  uint32_t Size = 0;
  TScriptWaiter Waiter;
};

// Creation pops the device name. "ReadBlock" and "Execute" let the script wait for the drive;
// "GetResult" then tells 0 or the first failed Talk status.
class TTalkBlkRdScriptClass : public THostClass<TTalkBlkRdScriptClass, TTalkBlockReader> {
public:
  explicit TTalkBlkRdScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TTalkBlkRdScriptClass"; }

  // Pops the device name and binds to its "TalkService".
  std::unique_ptr<TTalkBlockReader> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TTalkBlockReader;
  void GetData(TSelf& self, TContextInterface& context);
  void GetResult(TSelf& self, TContextInterface& context);
  void ReadBlock(TSelf& self, TContextInterface& context);
  void Reset(TSelf& self, TContextInterface& context);
  void GetBinData(TSelf& self, TContextInterface& context);
  void GetHexData(TSelf& self, TContextInterface& context);
  void GetSize(TSelf& self, TContextInterface& context);
  void Setup(TSelf& self, TContextInterface& context);
  void Execute(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
