// Reading, writing and keeping parameter configurations.
#include "parameters/parameter_tree_data.h"

#include <algorithm>

#include "devices/unit_manager.h"
#include "parameters/parameter.h"
#include "parameters/parameter_service.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"

namespace tolvek {

namespace {

// The key under which WriteTo stores the configuration and ReadFrom looks for it.
constexpr const char* kRootKey = "ParameterTreeData";

TStorageManager& Storage() {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError("no storage manager");
  return *storage;
}

// A user's file name is a file; names with a prefix go to their plug-in as they are.
std::string StorageName(const std::string& fileName) {
  return fileName.find("://") != std::string::npos ? fileName : "file://" + fileName;
}

std::string TreeOf(const TParameterService& service, const TParameter& node) {
  const auto& trees = service.TreeNames();
  // A node whose TreeIndex lies outside TreeNames yields an empty name, which GetData then
  // compares like any other tree name.
  return node.TreeIndex < trees.size() ? trees[node.TreeIndex] : std::string();
}

}  // namespace

std::string SiValueText(TParameter& node) {
  std::string value, unit;
  node.GetValueText(value, unit, usSI);
  return value;
}

std::string SiValueWithUnit(TParameter& node) {
  std::string value, unit;
  node.GetValueText(value, unit, usSI);
  // The value and unit are joined only when the unit text is non-empty, so "12" with unit "V"
  // gives "12 V".
  return unit.empty() ? value : value + " " + unit;
}

TParameterTreeData::TParameterTreeData() {
  // Each turn dispatches on state_: a get goes to Getting, a set goes to Setting, and an idle
  // configuration goes to Finish, which disconnects and runs the completion.
  client_.OnRequest = [this](TServiceClient& client) {
    if (state_ == tsGetting) Getting(client);
    else if (state_ == tsSetting) Setting(client);
    else Finish(client);
  };
  // A completed job continues the client, so the next turn re-enters Getting or Setting with the
  // phase_ already advanced.
  client_.OnNotify = [](TServiceClient& client, TDeviceService*) { client.Continue(); };
}

TParameterTreeData::~TParameterTreeData() = default;

TParameterTreeData& TParameterTreeData::Instance() {
  static TParameterTreeData instance;
  return instance;
}

void TParameterTreeData::GetData(TParameterService& service, TParameter& classDir, TCompletion completion) {
  if (state_ != tsIdle) throw EError(std::string(ClassName()) + ".GetData: wrong state");
  // The old Items and TreeName are cleared before collecting, so a tree-mismatch throw leaves them
  // empty while the state stays idle.
  Items.clear();
  TreeName.clear();
  // GetAppFlag gives 0 for an unknown name, and then no node passes the mask test.
  SaveParBit = static_cast<uint32_t>(service.GetAppFlag("SavePar"));
  std::vector<TParameterDataItem> items;
  std::string treeName;
  // Walks every descendant in pre-order, including those below nodes that are not taken; the first
  // node taken fixes the tree name that every later one must match.
  std::function<void(TParameter&)> collect = [&](TParameter& parent) {
    for (int i = 0; i < parent.ChildCount(); ++i) {
      TParameter& node = parent.ChildAt(i);
      if ((node.AppFlags & SaveParBit) != 0 && node.Has(pmVisible)) {
        const std::string tree = TreeOf(service, node);
        if (items.empty()) treeName = tree;
        else if (tree != treeName)
          throw EError(StrFormat("%s.GetData: parameter '%s' belongs to tree '%s', not to '%s'", ClassName(),
                                 node.Name(), tree, treeName));
        items.push_back({node.Name(), node.Caption, std::string()});
      }
      collect(node);
    }
  };
  collect(classDir);
  Items = std::move(items);
  TreeName = std::move(treeName);
  service_ = &service;
  completion_ = std::move(completion);
  client_.Connect(service.Provider());
  // state_ and phase_ are set before Request so the granted turn goes to Getting at phase 0.
  state_ = tsGetting;
  phase_ = 0;
  client_.Request();
}

void TParameterTreeData::SetData(TParameterService& service, TCompletion completion) {
  if (state_ != tsIdle) throw EError(std::string(ClassName()) + ".SetData: wrong state");
  NotApplied.clear();
  Written.clear();
  service_ = &service;
  completion_ = std::move(completion);
  client_.Connect(service.Provider());
  state_ = tsSetting;
  phase_ = 0;
  client_.Request();
}

void TParameterTreeData::Clear() {
  if (state_ != tsIdle) throw EError(std::string(ClassName()) + ".Clear: is not allowed in this state");
  Items.clear();
  TreeName.clear();
}

void TParameterTreeData::Getting(TServiceClient& client) {
  TParameterService& service = *service_;
  if (phase_ == 0) {
    service.PrepareUpdate(client);
    for (const TParameterDataItem& item : Items)
      if (TParameter* node = service.FindParameter(item.Name); node && !node->IsValid()) node->RequestUpdate(client);
    phase_ = 1;
    client.Wait(TParameterService::kStartWait);
    service.ExecuteUpdate(client);
    return;
  }
  // A node the drive did not answer for is left out: its empty text would later be written
  // back as an empty value.
  std::vector<TParameterDataItem> kept;
  for (TParameterDataItem& item : Items) {
    TParameter* node = service.FindParameter(item.Name);
    if (!node || !node->IsValid()) {
      DebugWarning("parameter '" + item.Name + "' not valid, left out of the configuration");
      continue;
    }
    // Name and Caption come from the collection step; only Data is filled in from the node.
    item.Data = SiValueText(*node);
    kept.push_back(std::move(item));
  }
  Items = std::move(kept);
  state_ = tsIdle;
  Finish(client);
}

void TParameterTreeData::QueueWrites(TServiceClient& client, bool setsFlags) {
  TParameterService& service = *service_;
  service.PrepareModify(client);
  for (const TParameterDataItem& item : Items) {
    TParameter* node = service.FindParameter(item.Name);
    // An item is skipped without a log entry when its node is missing, has a negative UPID, or
    // belongs to the other write turn.
    if (!node || node->UPID < 0 || node->Has(pmSetsFlags) != setsFlags) continue;
    try {
      // A failure in SetValueText or RequestModify affects only this item; it is logged and left
      // out of Written, so it is neither read back nor compared.
      node->SetValueText(CutText(item.Data, kValueTextLimit), usSI);
      node->RequestModify(client);
      Written.push_back(item.Name);
    } catch (const std::exception& failure) {
      DebugError("can't set parameter '" + node->Name() + "': " + failure.what());
    }
  }
  client.Wait(TParameterService::kStartWait);
  service.ExecuteModify(client);
}

void TParameterTreeData::Setting(TServiceClient& client) {
  TParameterService& service = *service_;
  switch (phase_) {
    case 0:
      phase_ = 1;
      QueueWrites(client, true);
      return;
    case 1:
      // The second job runs in a new turn, after the first one's visibility pass has shown
      // the nodes its flags enable.
      phase_ = 2;
      client.Release();
      // Releasing and requesting again gives the provider back, so the second write job starts in
      // a later turn.
      client.Request();
      return;
    case 2:
      phase_ = 3;
      QueueWrites(client, false);
      return;
    case 3: {
      phase_ = 4;
      service.PrepareUpdate(client);
      // Only names in Written are read back, which means only items whose text was accepted.
      for (const std::string& name : Written) {
        TParameter* node = service.FindParameter(name);
        if (!node) continue;
        // Preloaded and flag-setting nodes may never be invalidated; skipping them left their
        // written value unchecked, so they are read again while valid (a read that fails leaves
        // them showing the value written).
        if (node->Has(pmKeepValid)) {
          service.ParameterReread(client, *node);
          continue;
        }
        // Invalidating first makes the update read the drive rather than keep the value just set.
        node->Invalidate(client);
        node->RequestUpdate(client);
      }
      client.Wait(TParameterService::kStartWait);
      service.ExecuteUpdate(client);
      return;
    }
    default:
      for (const TParameterDataItem& item : Items) {
        TParameter* node = service.FindParameter(item.Name);
        if (!node || std::find(Written.begin(), Written.end(), item.Name) == Written.end()) continue;
        // A node that is still invalid shows "***", which counts as a mismatch unless "***" is the
        // very text that was written.
        const std::string found = node->IsValid() ? SiValueText(*node) : std::string("***");
        // The comparison uses the same cut text that QueueWrites wrote, so the cut part of a long
        // text does not count as a difference.
        if (found != CutText(item.Data, kValueTextLimit)) {
          NotApplied.push_back({item.Name, node->Caption, item.Data, found});
          DebugWarning("parameter '" + item.Name + "' is " + found + " on the drive, not " + item.Data);
        }
      }
      state_ = tsIdle;
      Finish(client);
  }
}

void TParameterTreeData::Finish(TServiceClient& client) {
  phase_ = 0;
  state_ = tsIdle;
  // The completion is moved into a local first, so a completion that starts the next get or set
  // can store its own completion_ without it being cleared here.
  TCompletion completion = std::move(completion_);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
  completion_ = nullptr;
  // Disconnected before the completion, which may well start the next get or set.
  client.Disconnect();
  if (completion) completion();
}

TSLObject* TParameterTreeData::MakeFileObject() const {
  auto* root = NewObj<TSLDictionary>();
  WriteTo(*root);
  return root;
}

// One type for every configuration: a drive configuration holds one per class directory, and
// a file may define a type name only once, so separate but equal types would make it unreadable.
TSLDictionary* ParameterDataType() {
  // Built once, on first call; the three keys are set with no object.
  static TRef<TSLDictionary> type = [] {
    TRef<TSLDictionary> made = MakeRef<TSLDictionary>();
    made->SetName("ParameterData");
    for (const char* key : {"Caption", "Data", "Name"}) made->SetObjWithName(key, nullptr);
    return made;
  }();
  return type.Get();
}

void TParameterTreeData::WriteTo(TSLDictionary& dictionary) const {
  TSLDictionary* type = ParameterDataType();
  auto* array = NewObj<TSLArray>();
  for (const TParameterDataItem& item : Items) {
    TRef<TSLRecord> record = MakeRef<TSLRecord>(type);
    record->SetObjWithName("Name", NewObj<TSLString>(item.Name));
    record->SetObjWithName("Caption", NewObj<TSLString>(item.Caption));
    record->SetObjWithName("Data", NewObj<TSLString>(item.Data));
    // Inserting at the current count appends, so the records keep the order of Items.
    array->InsObjAtIndex(array->GetCount(), record.Get());
  }
  auto* data = NewObj<TSLDictionary>();
  data->SetObjWithName("DataArray", array);
  data->SetStrWithName("TreeName", TreeName);
  if (dictionary.Known(kRootKey)) dictionary.RemoveObject(kRootKey);
  dictionary.SetObjWithName(kRootKey, data);
}

void TParameterTreeData::ReadFrom(TSLDictionary& dictionary) {
  if (state_ != tsIdle) throw EError(std::string(ClassName()) + ".Clear: is not allowed in this state");
  // Items and TreeName are assigned only after every record has been read, so a failing step
  // leaves the previous configuration as it was.
  auto* data = CastObj<TSLDictionary>(dictionary.GetObjWithName(kRootKey));
  const std::string treeName = data->GetStrWithName("TreeName");
  auto* array = CastObj<TSLArray>(data->GetObjWithName("DataArray"));
  std::vector<TParameterDataItem> items;
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    // Records and plain dictionaries alike: the keys are taken by name.
    auto* element = CastObj<TSLNamedCollection>(array->GetObjAtIndex(i));
    TParameterDataItem item;
    // Name and Data must be strings; Caption is optional, and a non-string Caption leaves the
    // caption empty.
    item.Name = CastObj<TSLString>(element->GetObjWithName("Name"))->GetText();
    item.Data = CastObj<TSLString>(element->GetObjWithName("Data"))->GetText();
    if (element->Known("Caption"))
      if (auto* caption = dynamic_cast<TSLString*>(element->GetObjWithName("Caption"))) item.Caption = caption->GetText();
    items.push_back(std::move(item));
  }
  Items = std::move(items);
  TreeName = treeName;
}

void TParameterTreeData::SaveToFile(const std::string& fileName) {
  // The TRef holds the file object until the storage object has saved it.
  TRef<TSLObject> root(MakeFileObject());
  TSLStorageObject* object = Storage().CreateObject(StorageName(fileName));
  object->SetData(root.Get());
  object->Save();
}

void TParameterTreeData::LoadFromFile(const std::string& fileName) {
  TSLStorageObject* object = Storage().GetObject(StorageName(fileName));
  // The stored data must be a dictionary holding the "ParameterTreeData" entry.
  ReadFrom(*CastObj<TSLDictionary>(object->GetData()));
}

}  // namespace tolvek
