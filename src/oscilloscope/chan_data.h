// One recorded channel: its raw samples as the drive sent them and what turns them into
// values (type, scale, offset, bit mask), plus its time base. Owned by its oscilloscope, used
// on the main thread.
//
// Index errors raise EError with the class name first ("TChanData.SetData + index out of
// baund."); the service's block store unwraps the drive's ring buffer here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oscilloscope/data_array.h"

namespace tolvek {

class TSLDictionary;

enum : int32_t { kVarTypeSInt16 = 1, kVarTypeUInt16 = 2, kVarTypeSInt32 = 3, kVarTypeBool16 = 7 };

class TChanData {
public:
  TChanData();
  const char* ClassName() const { return "TChanData"; }

  bool ChanOn = false;
  int64_t Address = 0;
  std::string Name;
  double Scale = 1.0;
  double Offset = 0.0;
  int32_t VarType = kVarTypeUInt16;
  std::string UnitText;
  int64_t BitMask = 1;
  double SamplePeriod = 1.0;
  double XStart = 0.0;

  // n <= 0 fails "TChanData.SetNumberOfValues: NumOfValues must be positiv.".
  void SetNumberOfValues(int32_t n);
  int32_t Count() const { return samples_.ColCount(); }
  // i >= Count fails "TChanData.SetData + index out of baund.".
  void SetData(int32_t i, int32_t raw);
  int32_t Raw(int32_t i) const { return samples_.Get(i, 0); }
  double Value(int32_t i) const;
  // Fitting range: scaled values for the numeric types, 0..1 for Bool16; another type fails
  // "TChanData.GetMaxMin: unknown variable type.".
  void GetMaxMin(double& max, double& min) const;

  // The raw sample a value stands for (the inverse of Value), for reading recordings: a
  // Bool16 value gives the bit mask when non-zero so the bit survives; scale 0 gives 0; a
  // non-finite or out-of-range raw fails "TChanData.ReadFrom: value out of range.".
  int32_t RawOf(double value) const;

  // Stores one channel's block of `n` samples of `size` bytes (little-endian) read from the
  // drive's ring: the sample at block position i becomes value (i - startIndex) mod n, and
  // values at or beyond `validCount` are dropped.
  void StoreBlock(const std::vector<uint8_t>& block, int32_t n, int32_t size, int32_t startIndex, int32_t validCount);

  // "DataArray": the values as doubles (nothing for a channel without values).
  void WriteTo(TSLDictionary& dict) const;
  void ReadFrom(TSLDictionary& dict);

private:
  TDataArray samples_;
};

}  // namespace tolvek
