// Saving and loading the user's variable sections with a drive configuration.
#include "variables/variable_data_interface.h"

#include "comm/execute_control.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "script/sl_array.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {
constexpr const char* kType = "Variables";
}

TVariableDataInterface::TVariableDataInterface(TVariableService& service) : TDataInterface(kType), service_(service) {
  ImageIndex = 35;
}

std::string TVariableDataInterface::TypeName(int index) {
  if (index != 0) throw EError("index out of bounds");
  return kType;
}

// Counts only sections with neither the system nor the deleted flag: with sections [system A, user
// B, user C], index 1 yields C and index 2 yields nullptr.
TDirItem* TVariableDataInterface::UserSection(int index) const {
  int seen = 0;
  for (int i = 0; i < service_.DirCount(); ++i) {
    TDirItem& dir = service_.GetDirItem(i);
    if (dir.Flags & (dfSystem | dfDeleted)) continue;
    if (seen++ == index) return &dir;
  }
  return nullptr;
}

// Probes indexes 0, 1, 2, ... until UserSection returns nullptr.
int TVariableDataInterface::ItemCount() {
  int count = 0;
  while (UserSection(count)) ++count;
  return count;
}

void TVariableDataInterface::InitItem(int index, TDataItem& item) {
  TDirItem* dir = UserSection(index);
  if (!dir) throw EError("index out of bounds");
  TSLDictionary& info = item.Info();
  info.SetStrWithName("Type", kType);
  info.SetInt64WithName("Version", 1);
  // Save and Load find the section again by this name.
  info.SetStrWithName("Name", dir->Name);
  info.SetStrWithName("Path", kType);
}

void TVariableDataInterface::ExecuteOperation(TDataOperation& operation) {
  if (!operation.Item) return;
  // A read fills the item from the live section at once; only writes take the two-phase path.
  if (operation.Code == doRead) {
    Save(*operation.Item);
    return;
  }
  if (operation.Code != doWrite) return;
  TExecuteControl& control = operation.Control;
  // Phase 0 schedules the load and asks to be called again; the repeated call only resets the
  // state.
  if (phase_ == 0) {
    // The section changes in a turn of the provider, so that no transfer or view runs meanwhile.
    phase_ = 1;
    control.Repeat = true;
    TDataItem* item = operation.Item;
    control.Wait(this);
    // Runs when the provider grants the client; a load failure is only logged, the client is
    // released, and the control continues only if it still waits on this interface.
    clients_.NewRequest(service_.Provider(), [this, item, &control](TServiceClient& client) {
      try {
        Load(*item);
      } catch (const std::exception& failure) {
        DebugWarning(failure.what());
      }
      client.Release();
      if (control.WaitObject() == this) control.Continue(this);
    });
    return;
  }
  phase_ = 0;
  control.Repeat = false;
}

void TVariableDataInterface::Save(TDataItem& item) {
  const std::string name = item.Info().GetStrWithName("Name");
  TDirItem* dir = service_.FindDir(name);
  // An unknown section name yields an empty "Items" array.
  TRef<TSLArray> items = MakeRef<TSLArray>();
  if (dir) {
    for (int i = 0; i < dir->VarCount(); ++i) {
      TVarItem& var = dir->GetVarItem(i);
      if (var.Has(vmDeleted)) continue;
      TRef<TSLRecord> record = var.ToRecord();
      items->InsObjAtIndex(items->GetCount(), record.Get());
    }
  }
  TSLDictionary& data = item.Data();
  if (data.Known("Items")) data.RemoveObject("Items");
  data.SetObjWithName("Items", items.Get());
}

void TVariableDataInterface::Load(TDataItem& item) {
  const std::string name = item.Info().GetStrWithName("Name");
  // One provider bracket covers the whole load; the catch below closes it before rethrowing.
  service_.ProviderBeginUpdate();
  try {
    TDirItem* dir = service_.FindDir(name);
    // An existing section is emptied and refilled, not merged.
    if (dir) dir->ClearSection();
    else dir = &service_.CreateDir(name);
    if (item.Data().Known("Items")) {
      auto* records = CastObj<TSLArray>(item.Data().GetObjWithName("Items"));
      for (int32_t i = 0; i < records->GetCount(); ++i) {
        auto* record = CastObj<TSLNamedCollection>(records->GetObjAtIndex(i));
        // A record without "Name" gives an empty variable name.
        const std::string varName = record->Known("Name") ? record->GetStrWithName("Name") : std::string();
        TVarItem& var = dir->CreateVar(varName, record->GetStrWithName("VarType"), true);
        try {
          var.FromRecord(*record);
        } catch (...) {
          // The half-built variable is marked deleted and the load stops there, keeping the
          // variables made before it.
          var.Mark(vmDeleted);
          throw;
        }
      }
    }
  } catch (...) {
    service_.ProviderEndOfUpdate();
    throw;
  }
  service_.ProviderEndOfUpdate();
}

}  // namespace tolvek
