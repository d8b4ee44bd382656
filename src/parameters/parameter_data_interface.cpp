// Saving and loading the parameters of each class directory with a drive configuration.
#include "parameters/parameter_data_interface.h"

#include "comm/execute_control.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"
#include "platform/debug_log.h"
#include "platform/error.h"

namespace tolvek {

namespace {
// The one type name this interface reports. It is passed to the base constructor, returned by
// TypeName and written as "Type" into every item.
constexpr const char* kType = "Parameters";
}

TParameterDataInterface::TParameterDataInterface(TParameterService& service)
    : TDataInterface(kType), service_(service) {
  ImageIndex = 21;
}

// Only index 0 exists, matching TypeCount() of 1.
std::string TParameterDataInterface::TypeName(int index) {
  if (index != 0) throw EError("index out of bounds");
  return kType;
}

int TParameterDataInterface::ItemCount() { return service_.ClassDirCount(); }

// The item at a given index takes the caption of the class directory at the same position in the
// service's list. ItemCount and this indexing agree only while that list is unchanged. The "Name"
// written here is what Get and Set later look up.
void TParameterDataInterface::InitItem(int index, TDataItem& item) {
  const auto dirs = service_.ListClassDirs();
  if (index < 0 || static_cast<size_t>(index) >= dirs.size()) throw EError("index out of bounds");
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Type", kType);
  info.SetInt64WithName("Version", 2);
  info.SetStrWithName("Name", dirs[static_cast<size_t>(index)].first);
  info.SetStrWithName("Path", "Configuration");
}

// Operations without an item, and codes other than read and write, are ignored.
void TParameterDataInterface::ExecuteOperation(TDataOperation& operation) {
  if (!operation.Item) return;
  if (operation.Code == doRead) Get(operation);
  else if (operation.Code == doWrite) Set(operation);
}

void TParameterDataInterface::Get(TDataOperation& operation) {
  TExecuteControl& control = operation.Control;
  TParameterTreeData& data = TParameterTreeData::Instance();
  TDataItem& item = *operation.Item;
  // Get is entered twice per item. The first call starts the asynchronous read and parks the
  // control with Repeat set. On the repeated call phase_ is 1, so the collected tree goes into the
  // item's data and the shared instance is cleared.
  if (phase_ == 1) {
    phase_ = 0;
    control.Repeat = false;
    data.WriteTo(item.Data());
    data.Clear();
    return;
  }
  const std::string name = item.Info().GetStrWithName("Name");
  control.Log("Get Parameter Data " + name);
  TClassDirParameter* dir = service_.FindClassDir(name);
  if (!dir) {
    DebugWarning("Get Parameter Data: the device has no class directory '" + name + "', skipped");
    return;
  }
  data.Clear();
  // The completion resumes the control only if it is still waiting on this interface, so a
  // completion that arrives after the control has moved on does nothing.
  data.GetData(service_, *dir, [this, &control] {
    if (control.WaitObject() == this) control.Continue(this);
  });
  // phase_ is set before Wait so that the repeated call takes the finishing branch.
  phase_ = 1;
  control.Repeat = true;
  control.Wait(this);
}

void TParameterDataInterface::Set(TDataOperation& operation) {
  TExecuteControl& control = operation.Control;
  TParameterTreeData& data = TParameterTreeData::Instance();
  TDataItem& item = *operation.Item;
  // Set finishes like Get, but there is nothing to copy back: the values already went to the
  // drive.
  if (phase_ == 1) {
    phase_ = 0;
    control.Repeat = false;
    data.Clear();
    return;
  }
  const std::string name = item.Info().GetStrWithName("Name");
  control.Log("Set Parameter Data " + name);
  // A configuration of another variant of the drive may name directories this one lacks.
  if (!service_.FindClassDir(name)) {
    DebugWarning("Set Parameter Data: the device has no class directory '" + name + "', skipped");
    return;
  }
  // The item's data is loaded into the shared tree before SetData sends it.
  data.ReadFrom(item.Data());
  data.SetData(service_, [this, &control] {
    if (control.WaitObject() == this) control.Continue(this);
  });
  phase_ = 1;
  control.Repeat = true;
  control.Wait(this);
}

}  // namespace tolvek
