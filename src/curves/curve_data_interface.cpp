// The curves' part of a drive configuration.
#include "curves/curve_data_interface.h"

#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

// Only type index 0 exists, matching TypeCount's answer of 1, so any other index raises.
std::string TCurveDataInterface::TypeName(int index) {
  if (index != 0) throw EError("index out of bounds");
  return TCurve::kTypeName;
}

int TCurveDataInterface::ItemCount() { return service_.CurveCount(); }

void TCurveDataInterface::InitItem(int, TDataItem& item) {
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Name", "Curve");
  info.SetStrWithName("Path", "Curves");
  info.SetStrWithName("Type", TCurve::kTypeName);
  // ActualVersion answers −1 while no curve info is loaded, and CreateOpen refuses every version
  // in that state.
  info.SetInt64WithName("Version", TCurveManager::ActualVersion());
}

void TCurveDataInterface::ExecuteOperation(TDataOperation& operation) {
  switch (operation.Code) {
    // counter_ is reset here because each doRead takes the next curve in list order, so a run must
    // begin before it reads and reads at most ItemCount items.
    case doBegin:
      service_.Provider().BeginUpdate();
      counter_ = 0;
      break;
    case doRead: {
      TRef<TSLDictionary> data = MakeRef<TSLDictionary>();
      service_.CurveAt(counter_).WriteData(*data);
      // The curve's data goes into the item under "Data", the key doWrite reads it back from.
      operation.Item->Data().SetObjWithName("Data", data.Get());
      ++counter_;
      break;
    }
    // The list is emptied before the writes, so each doWrite can append at CurveCount and the
    // stored order is kept.
    case doPrepare: service_.DeleteAllCurves(); break;
    case doWrite: {
      TDataItem& item = *operation.Item;
      TSLDictionary* data = CastObj<TSLDictionary>(item.Data().GetObjWithName("Data"));
      // CreateOpen raises before InsertCurve for a curve of another type or version, so a refused
      // item adds nothing.
      service_.InsertCurve(TCurve::CreateOpen(item.Info(), *data, TCurveManager::ActualVersion()), service_.CurveCount());
      break;
    }
    // Closes the provider bracket that doBegin opened.
    case doEnd: service_.Provider().EndOfUpdate(); break;
    default: throw EError(StrFormat("%s.Execute: unknown data command", ClassName()));
  }
}

}  // namespace tolvek
