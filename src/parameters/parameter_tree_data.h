// A parameter configuration: the value texts of the savable parameters of one class directory,
// read from a device's parameter service, written back to it, and kept in a file as
// [D /ParameterTreeData [D /DataArray [A records of Name, Caption, Data ] /TreeName '...' ] ].
//
// Values are texts in the unit system "SI", as the nodes give them, so a file applies again
// through the node's own display mode. One configuration serves one get or set at a time; it
// runs on the main scheduler in the turns of its own client of the service's provider.
//
// Applying writes the flag-setting nodes in a first modify job and the others in a second one
// (in a new turn, after the visibility pass of the first has run), then reads every written
// node back; the items whose drive value differs from the text written are listed in
// NotApplied.
//
// Failures: "%s.GetData: wrong state", "%s.SetData: wrong state", "%s.Clear: is not allowed in
// this state", "%s.GetData: parameter '%s' belongs to tree '%s', not to '%s'"; per-item errors
// while applying go to the debug log as "can't set parameter '<name>': <message>".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"

namespace tolvek {

class TParameter;
class TParameterService;
class TSLDictionary;
class TSLObject;

struct TParameterDataItem {
  std::string Name;
  std::string Caption;
  std::string Data;
};

// An item whose drive value after applying is not the value written.
struct TParameterMismatch {
  std::string Name;
  std::string Caption;
  std::string Wanted;
  std::string Found;
};

class TParameterTreeData {
public:
  enum TState : uint8_t { tsIdle = 0, tsGetting = 1, tsSetting = 2 };
  using TCompletion = std::function<void()>;

  TParameterTreeData();
  ~TParameterTreeData();
  TParameterTreeData(const TParameterTreeData&) = delete;
  TParameterTreeData& operator=(const TParameterTreeData&) = delete;

  const char* ClassName() const { return "TParameterTreeData"; }
  // The program's configuration, made on first use.
  static TParameterTreeData& Instance();

  // Reads every savable, visible node below `classDir` from the drive into Items.
  void GetData(TParameterService& service, TParameter& classDir, TCompletion completion);
  // Writes Items to the drive and reads them back.
  void SetData(TParameterService& service, TCompletion completion);
  void Clear();

  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);
  // The "ParameterTreeData" entry of `dictionary` (replaced when present), and back.
  void WriteTo(TSLDictionary& dictionary) const;
  void ReadFrom(TSLDictionary& dictionary);
  // The whole file object.
  TSLObject* MakeFileObject() const;

  TState State() const { return state_; }
  bool Idle() const { return state_ == tsIdle; }

  std::string TreeName;
  std::vector<TParameterDataItem> Items;
  uint32_t SaveParBit = 0;
  // Set by the view while it loads or saves through this configuration.
  bool Busy = false;
  // After SetData: the written items the drive does not hold.
  std::vector<TParameterMismatch> NotApplied;
  // After SetData: the names written, in the order of the two jobs.
  std::vector<std::string> Written;

private:
  void Getting(TServiceClient& client);
  void Setting(TServiceClient& client);
  // Queues the items of one of the two write turns; answers the nodes queued.
  void QueueWrites(TServiceClient& client, bool setsFlags);
  void Finish(TServiceClient& client);

  TParameterService* service_ = nullptr;
  TServiceClient client_;
  TState state_ = tsIdle;
  int phase_ = 0;
  TCompletion completion_;
};

// The value text of a node in "SI".
std::string SiValueText(TParameter& node);
// The value text and unit text of a node in "SI", joined by a space when there is a unit.
std::string SiValueWithUnit(TParameter& node);

}  // namespace tolvek
