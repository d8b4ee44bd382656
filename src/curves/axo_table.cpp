// Axo tables: stored form and commands.
#include "curves/axo_table.h"

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"

namespace tolvek {

TAxoTable::TAxoTable() : TEloDataObject(29, 19, 1) { SetName("Untitled"); }

TAxoTable::~TAxoTable() = default;

std::unique_ptr<TAxoTable> TAxoTable::CreateOpen(TSLDictionary& info, TSLDictionary& data) {
  // Only version 1 of type "AxoTable" is accepted, and "Name" in the info is optional.
  if (!info.Known("Type") || !info.Known("Version") || info.GetStrWithName("Type") != kTypeName ||
      info.GetInt64WithName("Version") != 1)
    throw EError("TAxoTable.CreateOpen: unknown type or version!");
  auto table = std::make_unique<TAxoTable>();
  if (info.Known("Name")) table->SetName(info.GetStrWithName("Name"));
  table->TableName = data.GetStrWithName("AxoTableName");
  table->Voltage = data.GetInt64WithName("Voltage");
  table->Payload = data.GetInt64WithName("Payload");
  table->Orientation = data.GetInt64WithName("Orientation");
  table->ExtForce = data.GetInt64WithName("ExtForce");
  table->PGain = data.GetInt64WithName("PGain");
  table->DGain = data.GetInt64WithName("DGain");
  table->IGain = data.GetInt64WithName("IGain");
  const int64_t count = data.GetInt64WithName("CmdCount");
  TSLArray* commands = CastObj<TSLArray>(data.GetObjWithName("CmdArray"));
  // CmdCount may be smaller than the array, and the elements after it are then ignored: CmdCount 2
  // with three records keeps the first two. A negative or larger count is rejected.
  if (count < 0 || count > commands->GetCount())
    throw EError(StrFormat("TAxoTable.CreateOpen: CmdCount %d does not fit CmdArray of %d", count,
                           static_cast<int64_t>(commands->GetCount())));
  // The cast throws at the first element that is not a record, and the partly filled table is
  // dropped with its unique_ptr.
  for (int32_t i = 0; i < count; ++i)
    table->commands_.emplace_back(CastObj<TSLRecord>(commands->GetObjAtIndex(i)));
  return table;
}

void TAxoTable::WriteInfo(TSLDictionary& info) const {
  info.SetStrWithName("Type", kTypeName);
  info.SetInt64WithName("Version", 1);
}

void TAxoTable::WriteData(TSLDictionary& data) const {
  data.SetStrWithName("AxoTableName", TableName);
  // CmdCount is always the full number of commands, so a table read back gets all of them.
  data.SetInt64WithName("CmdCount", CommandCount());
  data.SetInt64WithName("Voltage", Voltage);
  data.SetInt64WithName("Payload", Payload);
  data.SetInt64WithName("Orientation", Orientation);
  data.SetInt64WithName("ExtForce", ExtForce);
  data.SetInt64WithName("PGain", PGain);
  data.SetInt64WithName("DGain", DGain);
  data.SetInt64WithName("IGain", IGain);
  TRef<TSLArray> commands = MakeRef<TSLArray>();
  for (const auto& command : commands_) commands->Append(command->CopyObject());
  data.SetObjWithName("CmdArray", commands.Get());
}

TSLRecord& TAxoTable::CommandAt(int index) const {
  if (index < 0 || index >= CommandCount()) throw EError(StrFormat("%s.CommandAt: index out of bounds.", ClassName()));
  return *commands_[static_cast<size_t>(index)];
}

void TAxoTable::ReplaceCommand(int index, TSLRecord* record) {
  // Called only for its bounds check, which throws before anything is replaced or marked modified.
  CommandAt(index);
  commands_[static_cast<size_t>(index)] = TRef<TSLRecord>(record);
  SetModified(true);
}

void TAxoTable::AddCommand(TSLRecord* record) {
  // Appends after the last command, so its index is the old CommandCount.
  commands_.emplace_back(record);
  SetModified(true);
}

}  // namespace tolvek
