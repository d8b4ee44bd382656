// Variables: typed views on drive memory by address. A variable holds the raw bytes last read
// from (or about to be written to) its address, turns them into a value text by its class and
// display mode, and adds its own read or write request to a transfer's batch.
//
// Variables live on the main scheduler in the section that owns them. Data always has the
// class's size (a string's MaxSize), so a read answer of another length is a failed read, not
// a different variable.
//
// Failures: "Data length to big for this data type", "%s.DefaultDispStrToInt: value too big",
// "%s.DefaultDispStrToInt: value too small", "Value to big for this data type" and the
// platform's conversion errors when parsing; "internal error: data size error" from SetData;
// "%s.SetMaxSize: size %d outside 1..%d" for a string the read request cannot carry; the
// unique-name rule's "%s.CreateVar: variable with name '%s' already exists".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/ref_obj.h"
#include "variables/property_list.h"

namespace tolvek {

class TDeviceUnit;
class TDirItem;
class TGetBlockPattern;
class TSetBitPattern;
class TSetBlockPattern;
class TSLNamedCollection;
class TSLRecord;
class TTalkActor;
class TVariableService;

// Marks of a variable (bit numbers as the service's clients know them).
enum TVarMark : uint16_t {
  vmValid = 1u << 1,           // Data holds a drive value
  vmListed = 1u << 2,          // shown in the variable list
  vmFromRecord = 1u << 3,      // a boolean loaded from a record
  vmReadRequested = 1u << 7,
  vmWriteRequested = 1u << 8,
  vmReadPending = 1u << 9,
  vmWritePending = 1u << 10,
  vmNew = 1u << 11,
  vmDeleted = 1u << 12,
  vmAttrChanged = 1u << 13,    // name, address or bit changed
  vmValueChanged = 1u << 14,
};

// Type numbers of the classes; 0 is "NotDef".
enum TVarTypeNumber : uint8_t {
  vtNotDef = 0, vtSInt16 = 1, vtUInt16 = 2, vtSInt32 = 3, vtUInt32 = 4, vtSInt48 = 5, vtUInt48 = 6,
  vtBool16 = 7, vtString = 8, vtFloat32 = 9,
};
// The type number of a VarType text (any letter case), 0 for an unknown one.
uint8_t VarTypeNumber(const std::string& varType);
// The registry name of a type number, "NotDef" for 0 and unknown numbers.
const char* VarTypeName(uint8_t number);

// "0100", "0001:2345", and for booleans ".A" appended.
std::string FormatVarAddress(uint32_t address, bool withBit, uint8_t bit);
// The reverse: the first ":" dropped, hexadecimal, the part after "." the bit (0 without).
void ParseVarAddress(const std::string& text, uint32_t& address, uint8_t& bit);

// The three request patterns a transfer's variables add their requests with.
struct TVarPatterns {
  const TGetBlockPattern& Get;
  const TSetBlockPattern& Set;
  const TSetBitPattern& SetBit;
};

class TVarItem {
public:
  TVarItem(TVariableService* service, bool isUser, TDirItem* section, size_t dataSize);
  virtual ~TVarItem();
  TVarItem(const TVarItem&) = delete;
  TVarItem& operator=(const TVarItem&) = delete;

  virtual const char* ClassName() const = 0;
  virtual uint8_t TypeNumber() const = 0;
  // The title of the property list ("UInt16 Variable").
  virtual const char* PropertyTitle() const = 0;

  // "" while the variable is not Valid.
  std::string GetValueText() const;
  // Parses and stores through SetData; nothing is sent until a write is requested.
  void SetValueText(const std::string& text);
  // The value text of `data` (of the class's size).
  virtual std::string FormatData(const std::string& data) const = 0;
  // The bytes a value text stands for.
  virtual std::string ParseText(const std::string& text) const = 0;

  // Adds this variable's request to the batch and moves its requested marks to pending.
  virtual void SendRequests(TTalkActor& actor, const TVarPatterns& patterns);
  // Takes the answer of the request SendRequests added, moving the actor on past it.
  void TakeReplies(TTalkActor& actor, const TVarPatterns& patterns);

  // Another length than the current Data: "internal error: data size error".
  void SetData(const std::string& bytes);
  const std::string& GetData() const { return data_; }
  // Zero-filled bytes of the new size.
  virtual void SetDataSize(size_t size);
  // Name, address and bit reset, Valid and the record mark removed.
  virtual void Clear();
  // Every key of RecordTemplate, as a record whose type is named after the registry name.
  TRef<TSLRecord> ToRecord() const;
  // Clears, then "Caption" and "Address" (mandatory) and the optional keys.
  virtual void FromRecord(TSLNamedCollection& record);
  virtual std::vector<std::string> RecordTemplate() const;
  // The inspector's properties, made on first use.
  TPropertyList& Properties();

  std::string AddressText() const { return FormatVarAddress(Address, TypeNumber() == vtBool16, BitAddress); }
  void SetAddressText(const std::string& text);
  // Renames under the section's unique-name rule.
  void SetName(const std::string& name);
  const std::string& Name() const { return name_; }

  bool Has(uint16_t mark) const { return (Marks & mark) != 0; }
  void Mark(uint16_t mark) { Marks = static_cast<uint16_t>(Marks | mark); }
  void Unmark(uint16_t mark) { Marks = static_cast<uint16_t>(Marks & ~mark); }
  bool Valid() const { return Has(vmValid); }

  TVariableService* Service() const { return service_; }
  TDirItem* Section() const { return section_; }

  TDeviceUnit* Unit = nullptr;
  double Offset = 0;
  double Scale = 1.0;
  std::string UnitStr;
  bool IsUser = false;
  uint16_t Marks = 0;
  std::string VarType;
  uint32_t Address = 0;
  uint8_t BitAddress = 0;
  uint8_t Access = 3;
  uint32_t MaxSize = 0;
  std::string DisplayMode = "HEX";

protected:
  // Adds the class's own properties after the common ones.
  virtual void AddProperties(TPropertyList& list);
  // Runs a property change inside the service's provider update bracket.
  void Changed(uint16_t marks);

  std::string data_;

private:
  TVariableService* service_;
  TDirItem* section_;
  std::string name_;
  std::unique_ptr<TPropertyList> properties_;
};

// The integer classes (and Float32, which shares their modes and scaling fields).
class TIntVarItem : public TVarItem {
public:
  TIntVarItem(TVariableService* service, bool isUser, TDirItem* section, size_t size, bool isSigned);

  std::string FormatData(const std::string& data) const override;
  std::string ParseText(const std::string& text) const override;
  std::vector<std::string> RecordTemplate() const override;
  void FromRecord(TSLNamedCollection& record) override;

  // The raw value of `data`, sign-extended for the signed classes.
  int64_t RawValue(const std::string& data) const;
  int Bits() const { return static_cast<int>(size_ * 8); }
  bool IsSigned() const { return signed_; }

protected:
  void AddProperties(TPropertyList& list) override;
  // The class range; values outside it raise the "DefaultDispStrToInt" messages.
  virtual void CheckRange(int64_t value) const;
  // The value of a text in the current display mode, before the range check.
  virtual int64_t ParseRaw(const std::string& text) const;
  std::string RawBytes(int64_t value) const;
  // Scale, offset and unit text of the current unit system (the unit's when there is one).
  void ScaleInfo(double& scale, double& offset, std::string& unit) const;

  size_t size_;
  bool signed_;
};

#define TOLVEK_VAR_CLASS(Name, Base, Number, Title, ...)                      \
  class Name : public Base {                                                   \
  public:                                                                      \
    Name(TVariableService* service, bool isUser, TDirItem* section)           \
        : Base(service, isUser, section __VA_OPT__(, ) __VA_ARGS__) {}         \
    const char* ClassName() const override { return #Name; }                  \
    uint8_t TypeNumber() const override { return Number; }                    \
    const char* PropertyTitle() const override { return Title; }

TOLVEK_VAR_CLASS(TUInt16VarItem, TIntVarItem, vtUInt16, "UInt16 Variable", 2, false) };
TOLVEK_VAR_CLASS(TSInt16VarItem, TIntVarItem, vtSInt16, "SInt16 Variable", 2, true) };
TOLVEK_VAR_CLASS(TUInt32VarItem, TIntVarItem, vtUInt32, "UInt32 Variable", 4, false) };
TOLVEK_VAR_CLASS(TSInt32VarItem, TIntVarItem, vtSInt32, "SInt32 Variable", 4, true) };
TOLVEK_VAR_CLASS(TUInt48VarItem, TIntVarItem, vtUInt48, "UInt48 Variable", 6, false) };
TOLVEK_VAR_CLASS(TSInt48VarItem, TIntVarItem, vtSInt48, "SInt48 Variable", 6, true)
protected:
  int64_t ParseRaw(const std::string& text) const override;
};

// A 32-bit pattern; in "SCALED" mode the drive's own float format (sign byte, exponent byte,
// 16-bit mantissa with its leading one, bytes in reverse order).
TOLVEK_VAR_CLASS(TFloat32VarItem, TIntVarItem, vtFloat32, "Float32 Variable", 4, false)
  std::string FormatData(const std::string& data) const override;
protected:
  void CheckRange(int64_t value) const override;
  int64_t ParseRaw(const std::string& text) const override;
};

// One bit of a 16-bit word; written with a set-bits request so the word's other bits stay.
TOLVEK_VAR_CLASS(TBool16VarItem, TVarItem, vtBool16, "Boolean Variable", 2)
  std::string FormatData(const std::string& data) const override;
  std::string ParseText(const std::string& text) const override;
  void SendRequests(TTalkActor& actor, const TVarPatterns& patterns) override;
  void FromRecord(TSLNamedCollection& record) override;
};

// Text of MaxSize bytes, padded with NULs.
TOLVEK_VAR_CLASS(TStringVarItem, TVarItem, vtString, "String Variable", 8)
  static constexpr uint32_t kDefaultSize = 8;
  std::string FormatData(const std::string& data) const override;
  std::string ParseText(const std::string& text) const override;
  std::vector<std::string> RecordTemplate() const override;
  void FromRecord(TSLNamedCollection& record) override;
  // 1 .. what one read request carries, else refused.
  void SetMaxSize(uint32_t size);
  void SetDataSize(size_t size) override;
protected:
  void AddProperties(TPropertyList& list) override;
};

#undef TOLVEK_VAR_CLASS

}  // namespace tolvek
