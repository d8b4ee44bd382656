/*
 * Connects the oscilloscope service to the device configuration's item operations. InitItem labels
 * each item with an oscilloscope's name, path, type and version 1. A read finds the oscilloscope
 * by that name and stores its user and display settings under "Data". A write hands the item's
 * name and data to the service, which creates an oscilloscope. Begin and End bracket the
 * provider's update once, and Prepare deletes every oscilloscope.
 */
#include "oscilloscope/osci_data_interface.h"

#include "oscilloscope/osci_service.h"
#include "script/ref_obj.h"
#include "script/sl_object.h"

namespace tolvek {

int TOsciDataInterface::ItemCount() { return service_.Count(); }

void TOsciDataInterface::InitItem(int index, TDataItem& item) {
  TOsciClient& client = service_.At(index);
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Name", client.Name());
  info.SetStrWithName("Path", "Oscilloscope");
  info.SetStrWithName("Type", "Oscilloscope");
  info.SetInt64WithName("Version", 1);
}

void TOsciDataInterface::ExecuteOperation(TDataOperation& operation) {
  switch (operation.Code) {
    case doRead: {
      TSLDictionary& info = operation.Item->Info();
      // An item without a name, or naming no existing oscilloscope, is left unchanged.
      if (!info.Known("Name")) return;
      const int index = service_.IndexOf(info.GetStrWithName("Name"));
      if (index < 0) return;
      TOsciClient& client = service_.At(index);
      TRef<TSLDictionary> data = MakeRef<TSLDictionary>();
      TRef<TSLDictionary> general = MakeRef<TSLDictionary>();
      client.UserSettings.WriteTo(*general);
      data->SetObjWithName("GeneralSettings", general.Get());
      TRef<TSLDictionary> display = MakeRef<TSLDictionary>();
      client.DisplaySettings.WriteTo(*display);
      data->SetObjWithName("DisplaySettings", display.Get());
      TSLDictionary& item = operation.Item->Data();
      // An existing "Data" entry is replaced; otherwise one is added.
      if (!item.ReplaceObject("Data", data.Get())) item.SetObjWithName("Data", data.Get());
      return;
    }
    case doWrite: {
      TSLDictionary& item = operation.Item->Data();
      TSLDictionary& info = operation.Item->Info();
      // A missing "Data" key or name still creates an oscilloscope, with null data or an empty
      // name.
      TSLDictionary* data = item.Known("Data") ? CastObj<TSLDictionary>(item.GetObjWithName("Data")) : nullptr;
      service_.CreateOscilloscope(info.Known("Name") ? info.GetStrWithName("Name") : "", data);
      return;
    }
    case doBegin:
      // The flag keeps repeated Begin or End operations from calling BeginUpdate or EndOfUpdate
      // more than once.
      if (!bracketOpen_) {
        bracketOpen_ = true;
        service_.Provider().BeginUpdate();
      }
      return;
    case doEnd:
      if (bracketOpen_) {
        bracketOpen_ = false;
        service_.Provider().EndOfUpdate();
      }
      return;
    case doPrepare: service_.DeleteAll(); return;
    default: return;
  }
}

}  // namespace tolvek
