// The parameter node: one typed value (or group) of a drive's configuration tree, made from a
// parameter record of a module's tree file. Nodes live on the main scheduler with the
// parameter service that owns them; a parent owns its children.
//
// A node knows its owner only through TParameterOwner, which supplies the name list, the
// visibility flags, the device units, the user's access mask, the tree model and the two
// Talk patterns of the parameter transfers, and takes the job requests of the node's clients.
//
// Failures: value getters on a node that is not valid raise "Parameter not valid"; parsing
// raises the class's range or format message and leaves the pending value as it was; a record
// with a missing key or a key of the wrong kind raises the script layer's error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/model_item.h"
#include "platform/error.h"

namespace tolvek {

class TCustomPattern;
class TDeviceUnit;
class TModelManager;
class TParameter;
class TServiceClient;
class TSLNamedCollection;
class TTalkActor;
class TTalkLink;
class TVisibilityController;
class TVisibilityFlag;

// Run-time marks of a node.
enum TParameterMark : uint32_t {
  pmKeepValid = 1u << 0,     // the value may never be invalidated
  pmChanged = 1u << 1,       // a commit changed the value; never cleared
  pmValid = 1u << 2,         // the value mirrors the drive
  pmModifyQueued = 1u << 3,  // in the current modify job
  pmUpdateQueued = 1u << 4,  // in the current update job
  pmSetsFlags = 1u << 5,     // sets visibility flags (itself or one of its children)
  pmVisible = 1u << 6,       // result of the last visibility pass
};

// Which drive memories a node is read from and written to.
enum TAddrUsageBit : uint16_t {
  auReadRam = 0x0001,
  auWriteRam = 0x0002,
  auReadRom = 0x0004,
  auWriteRom = 0x0008,
  auWhileRunning = 0x0100,  // may be written while the firmware program runs
};
constexpr uint16_t kAddrUsageRead = auReadRam | auReadRom;
constexpr uint16_t kAddrUsageWrite = auWriteRam | auWriteRom;

// Access masks of the two user levels, ANDed with the permission byte.
constexpr uint8_t kUserAccessMask = 0x03;
constexpr uint8_t kDeveloperAccessMask = 0x30;
constexpr uint8_t kRootPermission = 0x55;

inline bool MayRead(uint8_t permission, uint8_t mask) { return (permission & 0x55 & mask) != 0; }
inline bool MayWrite(uint8_t permission, uint8_t mask) { return (permission & 0xAA & mask) != 0; }
// The access mask of a login user name: the developer's for "DEVELOPER" in any letter case.
uint8_t AccessMaskOf(std::string_view userName);

// Display modes of the integer classes.
enum class TDisplayMode : uint8_t { Scaled, Dec, Hex, Bin };
// "SCALED", "HEX", "BIN"; anything else, the missing key included, reads as "DEC".
TDisplayMode DisplayModeOf(std::string_view text);

class EParameterMinValueError : public EError {
public:
  using EError::EError;
  const char* ClassName() const noexcept override { return "EParameterMinValueError"; }
};

class EParameterMaxValueError : public EError {
public:
  using EError::EError;
  const char* ClassName() const noexcept override { return "EParameterMaxValueError"; }
};

// What a node needs of the tree it belongs to (the parameter service, or a test's stand-in).
class TParameterOwner {
public:
  virtual ~TParameterOwner() = default;
  virtual const char* ClassName() const = 0;

  // Enters `node` under `name` in the sorted, duplicate-free name list; a name in use raises.
  virtual void AddName(const std::string& name, TParameter& node) = 0;
  // Takes `node` out of the name list again (a node that failed, or that goes away).
  virtual void RemoveName(TParameter& node) = 0;
  virtual TVisibilityController& Controller() = 0;
  // Index of the module tree being loaded.
  virtual uint8_t CurrentTreeIndex() const = 0;
  // The bit of the application flag "PreLoad" (0 when the device has none).
  virtual uint32_t PreLoadBit() const = 0;
  // The device unit of `uuid`, or nullptr.
  virtual TDeviceUnit* FindDeviceUnit(int64_t uuid) const = 0;
  // The access mask of the device's login user.
  virtual uint8_t UserMask() const = 0;
  // The tree model directories show themselves in; nullptr for none.
  virtual TModelManager* Model() const = 0;
  // The parameter read (0x88) and write (0x89) patterns on the device's Talk service.
  virtual const TCustomPattern& ReadPattern() const = 0;
  virtual const TCustomPattern& WritePattern() const = 0;
  // The job requests of a node, for the owner's current client.
  virtual void RequestUpdate(TServiceClient& client, TParameter& node) = 0;
  virtual void RequestModify(TServiceClient& client, TParameter& node) = 0;
  virtual void Invalidate(TServiceClient& client, TParameter& node) = 0;
};

class TParameter : public TModelItemOwner {
public:
  using TCompletion = std::function<void(TTalkActor& actor)>;

  // The common part of construction: UPID -1, the common keys of `record` (nullptr only for
  // the root and record-less class directories), the "UseVFlag" flag, the tree index and the
  // entry in the owner's name list. `record` is not kept.
  TParameter(TParameterOwner& owner, TSLNamedCollection* record);
  // Frees the children, leaves the name list.
  ~TParameter() override;
  TParameter(const TParameter&) = delete;
  TParameter& operator=(const TParameter&) = delete;

  virtual const char* ClassName() const { return "TParameter"; }

  // Forwarded to the owner; children of selection directories forward their parent.
  virtual void RequestUpdate(TServiceClient& client);
  virtual void RequestModify(TServiceClient& client);
  virtual void Invalidate(TServiceClient& client);

  // The value text (at most 63 characters) and unit text (at most 31) in `unitSystem`.
  virtual void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem);
  // Parses `text` into the pending value; nothing is sent.
  virtual void SetValueText(const std::string& text, uint8_t unitSystem);
  virtual bool GetBoolValue();
  virtual void SetBoolValue(bool value);
  // The current raw value.
  virtual int64_t GetIntValue();
  virtual double GetScaledValue(uint8_t unitSystem);
  virtual std::string GetStrValue();
  virtual void SetStrValue(const std::string& text);
  // Pending := default.
  virtual void LoadDefault(uint8_t unitSystem);
  virtual bool IsScalar() const { return false; }
  virtual uint32_t GetRamAddress() const { return RamAddress; }
  virtual uint32_t GetRamBitAddress() const { return 0; }
  // Scale 1 and no unit text, unless the class has a unit.
  virtual void GetUnitInfo(double& scale, std::string& unit, uint8_t unitSystem);
  // Appends `child` (owned from now on) as the last child, one level deeper.
  virtual void AddChild(std::unique_ptr<TParameter> child);
  // Frees every child (and theirs).
  void ClearChildren();
  // Once for every node after all trees of the device are loaded.
  virtual void TreeLoaded(bool online);
  // Pending becomes current; answers whether this changed the value or made it valid.
  virtual bool Commit() { return false; }

  // The drive transfers. Send answers whether a request was executed (a node without the
  // memory bits sends nothing, and no completion follows); Take answers whether the value
  // changed or became valid. The base reads nothing and beeps at a write.
  virtual bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion);
  virtual bool TakeUpdate(TTalkActor& actor, TTalkLink& talk);
  virtual bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion);
  virtual bool TakeModify(TTalkActor& actor, TTalkLink& talk);
  virtual bool IsValid() const { return Has(pmValid); }

  // Boolean nodes: the visibility flags set while the node is visible and true.
  virtual const std::vector<TVisibilityFlag*>* FlagsToSet() const { return nullptr; }
  // Directory classes: the item of the tree model that shows the node.
  virtual TModelItem* TreeNode() const { return nullptr; }

  bool Has(uint32_t mark) const { return (State & mark) != 0; }
  void Mark(uint32_t mark) { State |= mark; }
  void Unmark(uint32_t mark) { State &= ~mark; }

  TParameterOwner& Owner() const { return owner_; }
  TParameter* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TParameter& ChildAt(int index) const { return *children_.at(static_cast<size_t>(index)); }
  // The name the node is listed under ("" before it is listed).
  const std::string& Name() const { return name_; }
  // Whether the device's user may read / write the node.
  bool Readable() const;
  bool Writable() const;

  int32_t UPID = -1;
  int32_t Index = 0;
  uint8_t Level = 0;
  uint8_t TreeIndex = 0;
  std::string Caption;
  uint8_t Permission = 0;
  uint16_t AddrUsage = 0;
  int32_t HelpIndex = 0;
  TVisibilityFlag* UseVFlag = nullptr;
  uint32_t AppFlags = 0;
  std::string DisplayMode;
  uint32_t RamAddress = 0;
  uint32_t RomAddress = 0;
  uint32_t State = 0;

protected:
  // Raises "Parameter not valid" unless the node is valid.
  void CheckValid() const;
  // Reads "UPID": -1..65535, else refused as a key of the wrong kind (the wire carries 16 bits).
  void ReadUpid(TSLNamedCollection& record);
  // Lists the node under `name`; the destructor takes it out again.
  void Enlist(const std::string& name);

  // The transfers by UPID (0x88/0x89) of a value of `size` bytes (0: as many as the answer
  // has): one read record per read bit, ROM first; one write record with the selector of the
  // write bits.
  bool SendUpidRead(TTalkActor& actor, TCompletion completion);
  bool SendUpidWrite(TTalkActor& actor, const std::string& valueBytes, TCompletion completion);
  // Decodes every read record with status 0 and at least `size` value bytes through `take`,
  // in the order they were sent; answers whether one of them changed the value.
  bool TakeUpidRead(TTalkActor& actor, size_t size, const std::function<bool(std::string_view)>& take);
  // Status 0 of the write record: commit.
  bool TakeUpidWrite(TTalkActor& actor);

  std::vector<std::unique_ptr<TParameter>> children_;

private:
  TParameterOwner& owner_;
  TParameter* parent_ = nullptr;
  std::string name_;
};

// The keys of records, read as the script layer reads them.
int64_t RecordInt(TSLNamedCollection& record, std::string_view key);
std::string RecordStr(TSLNamedCollection& record, std::string_view key);
// The text cut to `limit` characters.
std::string CutText(std::string_view text, size_t limit);

// Texts held in fixed short strings.
constexpr size_t kCaptionLimit = 31;
constexpr size_t kValueTextLimit = 63;

}  // namespace tolvek
