// Fuzz target for parameter tree files: decodes arbitrary bytes as a module's ".IN2" file, as the
// module service reads it, and builds the module's visibility flags and parameter nodes, as the
// parameter service does for a device. Checks that
// - every failure carries a message;
// - every node of the tree (also after a failed record) hangs one level below its parent, has a
//   registered class, and is the node listed under its name, and the name list holds nothing
//   else: a failed record leaves nothing behind;
// - a node shown in DEC, HEX or BIN reads back the text it shows (a value the program shows can
//   be typed back);
// - loading the same bytes again gives the same tree and the same failure.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "break_cycles.h"
#include "comm/talk_link.h"
#include "comm/talk_patterns.h"
#include "devices/unit_manager.h"
#include "parameters/dir_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_tree_loader.h"
#include "parameters/visibility_controller.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace {

using namespace tolvek;

// What the nodes need of a service, without a device: no units, no tree model.
class TFuzzOwner : public TParameterOwner {
public:
  TFuzzOwner() : read_(link_, 0x88), write_(link_, 0x89) {}

  const char* ClassName() const override { return "TParameterService"; }
  void AddName(const std::string& name, TParameter& node) override {
    if (!Names.emplace(name, &node).second) throw EError("String list does not allow duplicates");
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
  uint32_t PreLoadBit() const override { return 1; }
  TDeviceUnit* FindDeviceUnit(int64_t) const override { return nullptr; }
  uint8_t UserMask() const override { return 0xFF; }
  TModelManager* Model() const override { return nullptr; }
  const TCustomPattern& ReadPattern() const override { return read_; }
  const TCustomPattern& WritePattern() const override { return write_; }
  void RequestUpdate(TServiceClient&, TParameter&) override {}
  void RequestModify(TServiceClient&, TParameter&) override {}
  void Invalidate(TServiceClient&, TParameter&) override {}

  // Names compare without regard to case, as in the service's list.
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    }
  };
  std::map<std::string, TParameter*, TNoCase> Names;
  TVisibilityController Flags;

private:
  TTalkLink link_;
  TCustomPattern read_;
  TCustomPattern write_;
};

TParameterManager& Classes() {
  static TParameterManager* classes = [] {
    auto* manager = new TParameterManager();
    manager->RegisterStandardClasses();
    return manager;
  }();
  return *classes;
}

// Checks one node and those below it; appends a line per node to `shape`.
void CheckBelow(TFuzzOwner& owner, TParameter& node, std::string& shape, size_t& count) {
  for (int i = 0; i < node.ChildCount(); ++i) {
    TParameter& child = node.ChildAt(i);
    ++count;
    if (child.Parent() != &node || child.Level != node.Level + 1 || child.Level == 0) std::abort();
    const std::string& className = Classes().GetParameterClassName(child);  // raises for an unknown class
    auto listed = owner.Names.find(child.Name());
    if (listed == owner.Names.end() || listed->second != &child) std::abort();
    shape += std::to_string(child.Level) + " " + className + " " + child.Name() + " " + child.Caption + " " +
             std::to_string(child.UPID) + " " + child.DisplayMode;
    if (child.IsScalar()) {
      try {
        child.LoadDefault(usSI);
        child.Commit();
        std::string value, unit;
        child.GetValueText(value, unit, usSI);
        shape += " = " + value;
        if (child.DisplayMode == "DEC" || child.DisplayMode == "HEX" || child.DisplayMode == "BIN") {
          bool accepted = false;
          try {
            child.SetValueText(value, usSI);
            accepted = true;
          } catch (const EError& refused) {
            if (std::string(refused.what()).empty()) std::abort();
          }
          if (accepted) {
            child.Commit();
            std::string again;
            child.GetValueText(again, unit, usSI);
            if (again != value) std::abort();
          }
        }
      } catch (const EError& failure) {
        if (std::string(failure.what()).empty()) std::abort();
        shape += " ! " + std::string(failure.what());
      }
    }
    shape += "\n";
    CheckBelow(owner, child, shape, count);
  }
}

// Loads `bytes` as a tree file; the tree's shape and the failure, if any.
std::string Load(std::string_view bytes) {
  TFuzzOwner owner;
  std::string outcome;
  {
    TRootDirParameter root(owner);
    const size_t rootEntries = owner.Names.size();
    TRef<TSLObject> file;
    try {
      file = StrToObj(bytes);
      auto* data = CastObj<TSLDictionary>(file.Get());
      owner.Flags.LoadFlags(*data);
      if (data->Known("ParameterArray"))
        LoadParameterRecords(owner, Classes(), *CastObj<TSLArray>(data->GetObjWithName("ParameterArray")), root);
    } catch (const EError& failure) {
      if (std::string(failure.what()).empty()) std::abort();
      outcome = "failed: " + std::string(failure.what()) + "\n";
    }
    size_t count = 0;
    CheckBelow(owner, root, outcome, count);
    if (owner.Names.size() != rootEntries + count) std::abort();
    if (file) fuzz::BreakCycles(file.Get());
  }
  // Freed nodes leave the list.
  if (!owner.Names.empty()) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string first = Load(bytes);
  TRefObjManager::Instance().ReleasePool();
  if (Load(bytes) != first) std::abort();
  TRefObjManager::Instance().ReleasePool();
  return 0;
}
