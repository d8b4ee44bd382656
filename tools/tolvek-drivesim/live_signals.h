// Live signals: drive addresses whose value follows a wave over time, so that a PC polling
// them sees them move (positions, currents, temperatures). They are declared in the drive
// description and overlay RAM on every read; a write to one is accepted and overwritten by the
// wave at the next read, as a drive's control loop would.
//
//   /BaseTick 1000          % microseconds per counter step (default 1000)
//   /LiveSignals [A
//     [D /Name 'ActPosition' /Address $050004 /Size 4 /Wave 'sine' /Amplitude 100000
//        /Offset 0 /Period 2000 ] ]
//
// Waves: "sine", "triangle", "square", "ramp" (offset .. offset + amplitude, then back) with
// their period in milliseconds, and "counter", which advances by one per base tick from the
// offset. Values are stored little-endian in Size bytes (2, 4 or 6), cut to that width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive_activity.h"

namespace tolvek {

class TSLObject;

enum class TWave : uint8_t { Sine, Triangle, Square, Ramp, Counter };

struct TLiveSignal {
  std::string name;
  uint32_t address = 0;  // in the drive's address units
  uint8_t size = 2;
  TWave wave = TWave::Sine;
  int64_t amplitude = 0;
  int64_t offset = 0;
  uint32_t periodMs = 1000;
};

struct TLiveSignalSet {
  uint32_t baseTickUs = 1000;
  std::vector<TLiveSignal> signals;
};

// Reads "BaseTick" and "LiveSignals" of a description's root dictionary (both optional).
// Fails with EError naming `where` and the signal that is wrong.
TLiveSignalSet ReadLiveSignals(TSLObject* root, const std::string& where);

class TLiveSignals {
public:
  TLiveSignals(TLiveSignalSet set, TSimClock::time_point start) : set_(std::move(set)), start_(start) {}

  // The signal's value at `now`.
  int64_t ValueAt(const TLiveSignal& signal, TSimClock::time_point now) const;
  // Writes the bytes of every signal that overlaps the read of `bytes` from `firstByte` on
  // (byte addresses: the drive's address times its bytes per address).
  void Overlay(uint64_t firstByte, uint32_t bytesPerAddress, std::vector<uint8_t>& bytes,
               TSimClock::time_point now) const;
  const TLiveSignalSet& Set() const { return set_; }

private:
  TLiveSignalSet set_;
  TSimClock::time_point start_;
};

}  // namespace tolvek
