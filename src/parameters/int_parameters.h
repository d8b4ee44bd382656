// The six integer parameter classes: a raw drive value of 2, 4 or 6 bytes with its device
// unit, shown and parsed by display mode ("SCALED", "DEC", "HEX", "BIN"), range-checked
// against the class's type and the record's minimum and maximum.
//
// Every value is held as a signed 64-bit number already reduced to the class's width, so one
// implementation serves all six; the kind table gives width, signedness and range.
//
// Failures: "Value out of range of <type> type!", EParameterMinValueError "Value is too small.
// The minimum is <scaled min> <unit>", EParameterMaxValueError "Value is too big. The maximum
// is <scaled max> <unit>", and the number parser's conversion error.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/parameter.h"

namespace tolvek {

class TDeviceUnit;

// Width, signedness and type range of an integer class.
struct TIntKind {
  const char* TypeName;  // as the range message names it
  int Size;              // bytes on the wire
  bool Signed;
  int64_t Low;
  int64_t High;
  // Bits the record's "MinValue", "MaxValue", "DefValue" are reduced to (64: kept whole).
  int RecordBits;
};

class TGenericIntParameter : public TParameter {
public:
  TGenericIntParameter(TParameterOwner& owner, TSLNamedCollection* record, const TIntKind& kind);

  const char* ClassName() const override { return "TGenericIntParameter"; }

  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  void SetValueText(const std::string& text, uint8_t unitSystem) override;
  int64_t GetIntValue() override;
  double GetScaledValue(uint8_t unitSystem) override;
  void LoadDefault(uint8_t unitSystem) override;
  bool IsScalar() const override { return true; }
  void GetUnitInfo(double& scale, std::string& unit, uint8_t unitSystem) override;
  bool Commit() override;
  bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeUpdate(TTalkActor& actor, TTalkLink& talk) override;
  bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;

  // Range check against Min and Max, then Pending := raw.
  void SetRawChecked(uint8_t unitSystem, int64_t raw);
  void GetDefaultText(std::string& value, std::string& unit, uint8_t unitSystem);
  void GetMinText(std::string& value, std::string& unit, uint8_t unitSystem);
  void GetMaxText(std::string& value, std::string& unit, uint8_t unitSystem);

  const TIntKind& Kind() const { return kind_; }
  // The device unit, or a neutral one (scale 1, offset 0, no caption) when the UUID names none.
  const TDeviceUnit& UnitOrNeutral() const;
  // `raw` reduced to the class's width (sign-extended for the signed classes).
  int64_t Reduce(int64_t raw, int bits) const;
  // The value bytes of `raw`, least significant first, and back.
  std::string ValueBytes(int64_t raw) const;
  int64_t FromValueBytes(std::string_view bytes) const;

  TDeviceUnit* Unit = nullptr;
  int64_t UUID = 0;
  int Size = 0;
  int64_t Default = 0;
  int64_t Min = 0;
  int64_t Max = 0;
  int64_t Pending = 0;
  int64_t Current = 0;

protected:
  // The value text of `raw`; `minMax` texts of the 48-bit classes are always scaled.
  void FormatValue(int64_t raw, std::string& value, std::string& unit, uint8_t unitSystem, bool minMax);

private:
  const TIntKind& kind_;
};

#define TOLVEK_INT_PARAMETER(Name)                                                      \
  class Name : public TGenericIntParameter {                                            \
  public:                                                                               \
    static const TIntKind kKind;                                                        \
    Name(TParameterOwner& owner, TSLNamedCollection* record)                            \
        : TGenericIntParameter(owner, record, kKind) {}                                 \
    const char* ClassName() const override { return #Name; }                            \
  };

TOLVEK_INT_PARAMETER(TUInt16Parameter)
TOLVEK_INT_PARAMETER(TSInt16Parameter)
TOLVEK_INT_PARAMETER(TUInt32Parameter)
TOLVEK_INT_PARAMETER(TSInt32Parameter)
TOLVEK_INT_PARAMETER(TUInt48Parameter)
#undef TOLVEK_INT_PARAMETER

// Written by address: a 6-byte block write (0x31) at RomAddress and at RamAddress.
class TSInt48Parameter : public TGenericIntParameter {
public:
  static const TIntKind kKind;
  TSInt48Parameter(TParameterOwner& owner, TSLNamedCollection* record) : TGenericIntParameter(owner, record, kKind) {}
  const char* ClassName() const override { return "TSInt48Parameter"; }

  bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;
};

}  // namespace tolvek
