// Shared pieces of the parameter tests: a stand-in for the parameter service that holds the
// name list, the visibility flags, one device unit and the Talk patterns, and parameter records
// written as dictionaries over a set of defaults.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/talk_patterns.h"
#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "parameters/parameter.h"
#include "parameters/visibility_controller.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"

namespace tolvek::testing {

// A record of every key any class reads, with `overrides` ("/UPID 7 /DisplayMode 'HEX'")
// replacing the defaults.
inline TRef<TSLDictionary> Record(const std::string& overrides = "") {
  TRef<TSLObject> base = StrToObj(
      "[D /Level 1 /Caption 'Node' /Permission 255 /AppFlags 0 /HelpIndex 0 /AddrUsage 15 /UseVFlag '' "
      "/Name 'Node' /UPID 10 /UUID 1 /RomAddress 256 /RamAddress 512 /MinValue 0 /MaxValue 65535 /DefValue 0 "
      "/RomBitAddr 0 /RamBitAddr 0 /SetVFlag [A ] /MaxSize 8 /ChildValue 0 ]");
  TRef<TSLObject> extra = StrToObj("[D " + overrides + " ]");
  auto* dictionary = CastObj<TSLDictionary>(base.Get());
  auto* changes = CastObj<TSLDictionary>(extra.Get());
  for (int32_t i = 0; i < changes->GetCount(); ++i)
    if (!dictionary->ReplaceObject(changes->GetNameAtIndex(i), changes->GetObjAtIndex(i)))
      dictionary->SetObjWithName(changes->GetNameAtIndex(i), changes->GetObjAtIndex(i));
  return TRef<TSLDictionary>(dictionary);
}

// What a node needs of its service, kept in plain fields the tests set.
class TTestOwner : public TParameterOwner {
public:
  explicit TTestOwner(TTalkLink& link) : read_(link, 0x88), write_(link, 0x89) {
    Unit.UUID = 1;
    Unit.UnitName = "Position";
    Unit.Metric = {"mm", 0, 0.001};
    Unit.SI = {"m", 0, 0.000001};
  }

  const char* ClassName() const override { return "TTestOwner"; }
  void AddName(const std::string& name, TParameter& node) override {
    if (Names.count(name)) throw EError("String list does not allow duplicates");
    Names[name] = &node;
  }
  void RemoveName(TParameter& node) override {
    for (auto it = Names.begin(); it != Names.end(); ++it)
      if (it->second == &node) {
        Names.erase(it);
        return;
      }
  }
  TVisibilityController& Controller() override { return Flags; }
  uint8_t CurrentTreeIndex() const override { return 0; }
  uint32_t PreLoadBit() const override { return PreLoad; }
  TDeviceUnit* FindDeviceUnit(int64_t uuid) const override {
    return uuid == Unit.UUID ? const_cast<TDeviceUnit*>(&Unit) : nullptr;
  }
  uint8_t UserMask() const override { return Mask; }
  TModelManager* Model() const override { return ModelManager; }
  const TCustomPattern& ReadPattern() const override { return read_; }
  const TCustomPattern& WritePattern() const override { return write_; }
  void RequestUpdate(TServiceClient&, TParameter& node) override { Requests.push_back("update " + node.Name()); }
  void RequestModify(TServiceClient&, TParameter& node) override { Requests.push_back("modify " + node.Name()); }
  void Invalidate(TServiceClient&, TParameter& node) override { Requests.push_back("invalidate " + node.Name()); }

  std::map<std::string, TParameter*> Names;
  TVisibilityController Flags;
  TDeviceUnit Unit;
  uint32_t PreLoad = 0;
  uint8_t Mask = kUserAccessMask;
  TModelManager* ModelManager = nullptr;
  std::vector<std::string> Requests;

private:
  TCustomPattern read_;
  TCustomPattern write_;
};

// The message of what `action` raises, or "" when it raises nothing.
template <class F>
std::string FailureOf(F&& action) {
  try {
    action();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace tolvek::testing
