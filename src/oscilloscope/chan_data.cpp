/*
 * Holds one channel's raw int32 samples in a one-row TDataArray and converts them by VarType:
 * SInt16 reinterprets the low 16 bits, Bool16 tests BitMask, and other types scale the raw value
 * directly. StoreBlock unrolls a ring-buffer block from the drive into sample order. WriteTo and
 * ReadFrom move scaled values through a dictionary's "DataArray"; ReadFrom converts every value
 * with RawOf before resizing, so a bad value leaves the samples as they were.
 */
#include "oscilloscope/chan_data.h"

#include <cmath>
#include <limits>

#include "platform/error.h"
#include "oscilloscope/osci_dict.h"
#include "oscilloscope/osci_timing.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_object.h"
#include "script/sl_scalar.h"

namespace tolvek {

// A new channel has one zero sample; each sample is one column.
TChanData::TChanData() { samples_.SetSize(1, 1); }

void TChanData::SetNumberOfValues(int32_t n) {
  if (n <= 0) throw EError(std::string(ClassName()) + ".SetNumberOfValues: NumOfValues must be positiv.");
  samples_.SetSize(n, 1);
}

void TChanData::SetData(int32_t i, int32_t raw) {
  if (i < 0 || i >= Count()) throw EError(std::string(ClassName()) + ".SetData + index out of baund.");
  samples_.Set(i, 0, raw);
}

double TChanData::Value(int32_t i) const {
  const int32_t raw = samples_.Get(i, 0);
  switch (VarType) {
    case kVarTypeSInt16:
      // Raw 0xFFFF reads as -1 before scaling, so with offset 0 and scale 0.5 it gives -0.5.
      return Offset + Scale * static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(raw)));
    case kVarTypeBool16:
      return (static_cast<int64_t>(raw) & BitMask) != 0 ? 1.0 : 0.0;
    default:
      return Offset + Scale * static_cast<double>(raw);
  }
}

void TChanData::GetMaxMin(double& max, double& min) const {
  if (VarType == kVarTypeBool16) {
    max = 1.0;
    min = 0.0;
    return;
  }
  if (VarType != kVarTypeSInt16 && VarType != kVarTypeUInt16 && VarType != kVarTypeSInt32)
    throw EError(std::string(ClassName()) + ".GetMaxMin: unknown variable type.");
  max = -std::numeric_limits<double>::infinity();
  min = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Count(); ++i) {
    const double v = Value(i);
    if (v > max) max = v;
    if (v < min) min = v;
  }
}

int32_t TChanData::RawOf(double value) const {
  if (VarType == kVarTypeBool16) return value != 0.0 ? static_cast<int32_t>(BitMask) : 0;
  if (Scale == 0.0) return 0;
  // With offset 1 and scale 0.5, value 3.0 gives raw 4; RoundEven sends a tie such as 2.5 to 2.
  const double raw = RoundEven((value - Offset) / Scale);
  if (!std::isfinite(raw) || raw < static_cast<double>(INT32_MIN) || raw > static_cast<double>(INT32_MAX))
    throw EError(std::string(ClassName()) + ".ReadFrom: value out of range.");
  return static_cast<int32_t>(raw);
}

void TChanData::StoreBlock(const std::vector<uint8_t>& block, int32_t n, int32_t size, int32_t startIndex, int32_t validCount) {
  if (n <= 0) return;
  if (validCount > n) validCount = n;
  // The size is set before the early return, so validCount 0 leaves one zero sample.
  SetNumberOfValues(validCount > 0 ? validCount : 1);
  if (validCount <= 0) return;
  // Normalises a negative or large start: startIndex -1 with n 4 gives 3.
  const int32_t start = ((startIndex % n) + n) % n;
  for (int32_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(size);
    if (at + static_cast<size_t>(size) > block.size()) break;
    uint32_t raw = 0;
    // Only the first four bytes of a larger sample are used.
    for (int32_t b = 0; b < size && b < 4; ++b) raw |= static_cast<uint32_t>(block[at + static_cast<size_t>(b)]) << (8 * b);
    // With n 4 and start 1, block positions 1, 2, 3, 0 become values 0, 1, 2, 3.
    const int32_t pos = ((i - start) % n + n) % n;
    if (pos < validCount) samples_.Set(pos, 0, static_cast<int32_t>(raw));
  }
}

void TChanData::WriteTo(TSLDictionary& dict) const {
  if (Count() <= 0) return;
  TRef<TSLArray> values = MakeRef<TSLArray>();
  values->Reserve(Count());
  for (int32_t i = 0; i < Count(); ++i) values->Append(NewObj<TSLDouble>(Value(i)));
  osci_dict::Put(dict, "DataArray", values.Get());
}

void TChanData::ReadFrom(TSLDictionary& dict) {
  if (!dict.Known("DataArray")) return;
  TSLArray* values = CastObj<TSLArray>(dict.GetObjWithName("DataArray"));
  const int32_t n = values->GetCount();
  if (n <= 0) return;
  std::vector<int32_t> raws(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) raws[static_cast<size_t>(i)] = RawOf(CastObj<TSLNumber>(values->GetObjAtIndex(i))->GetDouble());
  SetNumberOfValues(n);
  for (int32_t i = 0; i < n; ++i) samples_.Set(i, 0, raws[static_cast<size_t>(i)]);
}

}  // namespace tolvek
