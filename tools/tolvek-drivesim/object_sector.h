// The drive's object sector: RAM from $080000 that a reset leaves as it is, where the PC keeps
// the curves the drive replays, and the curves a drive description may put there at power-on
// so that a first read shows something.
//
// Layout (the PC's curve scripts write and read the same), little-endian: 'Q' 'C' 1 0, u16
// curve count, u16 0; per curve: name (16 bytes, padded with 0), u16 curve type index, u16
// wizard number, u32 time in microseconds, i32 start point, i32 end point, u32 speed, u32 start
// and stop acceleration, u16 sample count n, n x i32 samples; values in millionths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvek {

class TSLObject;

inline constexpr uint32_t kObjectSectorAddress = 0x080000;
inline constexpr uint32_t kObjectSectorBytes = 0x40000;

// One curve of a drive description's "/ObjectSector" array.
struct TSectorCurve {
  std::string name;
  uint16_t typeIndex = 0;
  uint16_t wizard = 2;
  double time = 1.0;
  double start = 0.0, end = 0.0, speed = 0.0, startAcc = 0.0, stopAcc = 0.0;
  std::vector<double> samples;
};

// The curves of `root`'s "/ObjectSector" (none without one). Each is a dictionary with /Name
// (at most 16 characters), /Time (seconds, above 0) and either /Values (an array of numbers)
// or /Start, /End and /Samples (a straight line of that many samples, at least 2); optional
// /Type (curve type index) and /Wizard (1 Manual .. 5 Minimal Jerk, default 2 Ramp). Fails
// with EError naming `where` and what is wrong.
std::vector<TSectorCurve> ReadSectorCurves(TSLObject* root, const std::string& where);

// The sector's bytes for `curves`; fails with EError when a value does not fit its field or
// the curves do not fit the sector.
std::vector<uint8_t> EncodeObjectSector(const std::vector<TSectorCurve>& curves);

}  // namespace tolvek
