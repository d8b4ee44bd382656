// The Axo table: the second kind of data object, the command table and drive settings that the
// Axo configurator sends to a drive through the object loader.
//
// Main thread only. The commands are script records, held (retained) as stored and copied when
// written. Failures: "TAxoTable.CreateOpen: unknown type or version!"; a "CmdArray" element
// that is not a record raises the cast error.
#pragma once

#include <vector>

#include "curves/data_object.h"
#include "script/ref_obj.h"

namespace tolvek {

class TSLRecord;

class TAxoTable : public TEloDataObject {
public:
  static constexpr const char* kTypeName = "AxoTable";

  // Voltage 7200, every other number 0, no commands, named "Untitled" (so modified).
  TAxoTable();
  ~TAxoTable() override;
  static std::unique_ptr<TAxoTable> CreateOpen(TSLDictionary& info, TSLDictionary& data);

  const char* ClassName() const override { return "TAxoTable"; }
  std::string GetTypeName() const override { return kTypeName; }
  // "Type" and "Version" only: the interface that saves a table adds its "Name".
  void WriteInfo(TSLDictionary& info) const override;
  void WriteData(TSLDictionary& data) const override;

  int CommandCount() const { return static_cast<int>(commands_.size()); }
  TSLRecord& CommandAt(int index) const;
  void ReplaceCommand(int index, TSLRecord* record);
  void AddCommand(TSLRecord* record);

  int64_t Payload = 0, Orientation = 0, Voltage = 7200, ExtForce = 0, PGain = 0, DGain = 0, IGain = 0;
  std::string TableName;

private:
  std::vector<TRef<TSLRecord>> commands_;
};

}  // namespace tolvek
