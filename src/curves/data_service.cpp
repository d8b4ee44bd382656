// The data service, its object sector and the "Objects" data interface.
#include "curves/data_service.h"

#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"

namespace tolvek {

std::string TObjectDataInterface::TypeName(int index) {
  // "AxoTable" besides the three announced names: without it a saved Axo table would find no
  // interface when the configuration is loaded, and be lost.
  static const char* const kNames[] = {"Curve", "MTInputs", "MTStates", "AxoTable"};
  // The accepted range 0..3 matches TypeCount()'s 4.
  if (index < 0 || index > 3) throw EError("index out of bounds");
  return kNames[index];
}

int TObjectDataInterface::ItemCount() { return sector_.Objects().ObjectCount(); }

// Only the item's Info is filled here; its "Data" is written later, on doRead.
void TObjectDataInterface::InitItem(int index, TDataItem& item) {
  TEloDataObject& object = sector_.Objects().GetObjectAtIndex(index);
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Name", object.Name());
  info.SetStrWithName("Path", "Objects");
  info.SetStrWithName("Type", object.GetTypeName());
  info.SetInt64WithName("Version", object.Version());
}

// A load runs doBegin, doPrepare, one doWrite per stored item, then doEnd; a save uses doRead per
// item between doBegin and doEnd.
void TObjectDataInterface::ExecuteOperation(TDataOperation& operation) {
  TObjContainer& objects = sector_.Objects();
  switch (operation.Code) {
    case doBegin: sector_.Provider().BeginUpdate(); break;
    case doRead: {
      const std::string name = operation.Item->Info().GetStrWithName("Name");
      const int index = objects.IndexOfName(name);
      // An item whose name is not in the set gets no "Data" and no error.
      if (index < 0) break;
      TRef<TSLDictionary> data = MakeRef<TSLDictionary>();
      objects.GetObjectAtIndex(index).WriteData(*data);
      operation.Item->Data().SetObjWithName("Data", data.Get());
      break;
    }
    // The set is emptied before loading, so loaded objects replace the old ones; otherwise old
    // names would force unique renames of the loaded ones. Deleting from the end avoids shifting
    // the rest.
    case doPrepare:
      while (objects.ObjectCount() > 0) objects.DeleteObject(objects.ObjectCount() - 1);
      break;
    case doWrite:
      // An unknown type raises here; objects already appended in this load stay in the set.
      objects.AddFromStored(operation.Item->Info(),
                            *CastObj<TSLDictionary>(operation.Item->Data().GetObjWithName("Data")));
      break;
    case doEnd: sector_.Provider().EndOfUpdate(); break;
    default: throw EError(StrFormat("%s.Execute: unknown data command", ClassName()));
  }
}

TObjectSector::TObjectSector(TDataService& service, TModelItem& treeItem)
    : service_(service), treeItem_(treeItem), objects_(&treeItem), provider_(&service), dataInterface_(*this) {
  // Each update the provider reports clears the set's modification flags and every object's
  // changed mark.
  provider_.OnUpdate = [this](TServiceProvider&) { objects_.ClearModified(); };
}

// Without a profile, or without its keys, the item gets an empty caption and is hidden.
TDataService::TDataService(TDevice& device, TSLDictionary* profile) : TDeviceService(device, profile) {
  treeItem_ = &device.TreeItem().Model().NewItem<TModelItem>(this);
  std::string caption;
  bool visible = false;
  if (profile && profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
  if (profile && profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
  {
    // The caption, image, visibility and attachment are done as one model update.
    TModelUpdate update(treeItem_->Model());
    treeItem_->SetCaption(caption);
    treeItem_->SetImageIndex(kTreeImage);
    treeItem_->SetShown(visible);
    device.TreeItem().AddChild(*treeItem_);
  }
  // The sector is built only now, because it keeps a reference to the tree item made above.
  sector_ = std::make_unique<TObjectSector>(*this, *treeItem_);
}

// The sector is reset inside the model update, so the objects' items go before the service's own
// item is released.
TDataService::~TDataService() {
  TModelUpdate update(treeItem_->Model());
  sector_.reset();
  treeItem_->ReleaseItem();
}

// Called repeatedly: from Stopped it checks both partner services and enters Starting; later calls
// wait in Starting until the module and drive services are both Started, then register the
// interface.
void TDataService::Start(bool&) {
  if (State() == ssStopped) {
    if (!Device().HasService("ModuleService")) {
      DebugError("couldn't start data service: module service does not exist");
      return SetState(ssError);
    }
    if (!Device().HasService("DriveService")) {
      DebugError("couldn't start data service: drive service does not exist");
      return SetState(ssError);
    }
    module_ = &Partner<TModuleService>("ModuleService");
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  if (module_->State() != ssStarted || Device().GetService("DriveService").State() != ssStarted) return;
  module_->RegisterDataInterface(sector_->DataInterface());
  // Stop removes the item from the device's tree, so a restart adds it back; the first start finds
  // it already attached by the constructor.
  if (treeItem_->Parent() == nullptr) {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().AddChild(*treeItem_);
  }
  SetState(ssStarted);
}

// Only a started service unregisters, so stopping in Starting or Error only leaves the state
// unchanged.
void TDataService::Stop(bool&) {
  if (State() != ssStarted) return;
  module_->UnregisterDataInterface(sector_->DataInterface());
  {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().RemoveChild(*treeItem_);
  }
  SetState(ssStopped);
}

void TDataService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  handled = true;
  if (name == "ObjectCount") {
    value = FormatInt(sector_->Objects().ObjectCount());
  } else if (name.rfind("Object:", 0) == 0) {
    // "Object:2" gives substr(7) = "2", so object 2 is answered as "name|type"; an index out of
    // range raises GetObjectAtIndex's error.
    const TEloDataObject& object = sector_->Objects().GetObjectAtIndex(static_cast<int>(ParseInt(name.substr(7))));
    value = object.Name() + "|" + object.GetTypeName();
  } else {
    handled = false;
  }
}

}  // namespace tolvek
