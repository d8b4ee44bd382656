// The Axo table in drive configurations.
#include "axo/axo_data_interface.h"

#include "axo/axo_service.h"
#include "comm/execute_control.h"
#include "curves/axo_table.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"

namespace tolvek {

std::string TAxoDataInterface::TypeName(int index) {
  if (index != 0) throw EError("index out of bounds");
  return TAxoTable::kTypeName;
}

// InitItem ignores the index because the interface has one item; it describes that item with the
// table's current name, the fixed path "AxoService", the table type and version 1.
void TAxoDataInterface::InitItem(int, TDataItem& item) {
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Name", service_.Table().Name());
  info.SetStrWithName("Path", "AxoService");
  info.SetStrWithName("Type", TAxoTable::kTypeName);
  info.SetInt64WithName("Version", 1);
}

void TAxoDataInterface::ExecuteOperation(TDataOperation& operation) {
  switch (operation.Code) {
    // doBegin and doEnd open and close one update bracket of the service's provider around the
    // whole configuration run.
    case doBegin: service_.Provider().BeginUpdate(); break;
    case doEnd: service_.Provider().EndOfUpdate(); break;
    case doPrepare: break;  // the table is replaced as a whole by the item
    // A read stores a new dictionary holding the table's stored form under "Data" in the item, the
    // same key a write reads it back from.
    case doRead: {
      TRef<TSLDictionary> data = MakeRef<TSLDictionary>();
      service_.Table().WriteData(*data);
      operation.Item->Data().SetObjWithName("Data", data.Get());
      break;
    }
    case doWrite: {
      TDataItem& item = *operation.Item;
      TSLDictionary* data = CastObj<TSLDictionary>(item.Data().GetObjWithName("Data"));
      service_.ReplaceTable(TAxoTable::CreateOpen(item.Info(), *data));
      TExecuteControl& control = operation.Control;
      // The run is told to wait before the load starts, because LoadTableIntoDrive can call back
      // at once (no object loader manager), and Continue must not come before Wait.
      control.Wait(this);
      service_.LoadTableIntoDrive([this, &control](const std::string& error) {
        // A failed load is only logged; Continue is called either way, so the run never stays
        // waiting.
        if (!error.empty()) DebugError(StrFormat("%s: writing the Axo table failed: %s", ClassName(), error));
        control.Continue(this);
      });
      break;
    }
    default: throw EError(StrFormat("%s.Execute: unknown data command", ClassName()));
  }
}

}  // namespace tolvek
