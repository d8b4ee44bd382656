// The waves of the live signals and their declaration in the drive description.
#include "live_signals.h"

#include <cmath>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Pairs each /Wave text of the description with its TWave; ReadLiveSignals compares the text
// against every entry, and text matching none fails.
struct TWaveName {
  const char* name;
  TWave wave;
};
constexpr TWaveName kWaves[] = {{"sine", TWave::Sine},   {"triangle", TWave::Triangle}, {"square", TWave::Square},
                                {"ramp", TWave::Ramp},   {"counter", TWave::Counter}};

// Reads an integer key of `d`. An absent key fails only when required and otherwise gives
// `fallback`; a present key that is not an integer fails with EError naming `where` and the key.
int64_t Number(TSLDictionary& d, const char* key, bool required, int64_t fallback, const std::string& where) {
  if (!d.Known(key)) {
    if (required) throw EError(StrFormat("%s has no /%s", where, key));
    return fallback;
  }
  auto* value = dynamic_cast<TSLLongint*>(d.GetObjWithName(key));
  if (!value) throw EError(StrFormat("%s /%s has the wrong type", where, key));
  return value->GetInt64();
}

}  // namespace

// A root that is not a dictionary yields the defaults: a 1000 µs tick and no signals. BaseTick is
// range-checked even when there is no LiveSignals array.
TLiveSignalSet ReadLiveSignals(TSLObject* root, const std::string& where) {
  TLiveSignalSet set;
  auto* dict = dynamic_cast<TSLDictionary*>(root);
  if (!dict) return set;
  const int64_t tick = Number(*dict, "BaseTick", false, 1000, where + " the root");
  if (tick < 1 || tick > 1000000) throw EError(StrFormat("%s /BaseTick %d is outside 1..1000000", where, tick));
  set.baseTickUs = static_cast<uint32_t>(tick);
  if (!dict->Known("LiveSignals")) return set;
  auto* list = dynamic_cast<TSLArray*>(dict->GetObjWithName("LiveSignals"));
  if (!list) throw EError(where + " /LiveSignals has the wrong type");
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    // Signals are numbered from 1 in messages, so index 0 is reported as "live signal 1".
    const std::string at = StrFormat("%s live signal %d", where, i + 1);
    auto* d = dynamic_cast<TSLDictionary*>(list->GetObjAtIndex(i));
    if (!d) throw EError(at + " is not a dictionary");
    TLiveSignal signal;
    if (d->Known("Name")) signal.name = d->GetStrWithName("Name");
    const int64_t address = Number(*d, "Address", true, 0, at);
    // Checked before the cast so that an address past 32 bits is refused rather than cut short.
    if (address < 0 || address > 0xFFFFFFFF) throw EError(StrFormat("%s /Address is outside 32 bits", at));
    signal.address = static_cast<uint32_t>(address);
    const int64_t size = Number(*d, "Size", false, 2, at);
    if (size != 2 && size != 4 && size != 6) throw EError(StrFormat("%s /Size %d is not 2, 4 or 6", at, size));
    signal.size = static_cast<uint8_t>(size);
    const std::string wave = d->Known("Wave") ? d->GetStrWithName("Wave") : "sine";
    bool known = false;
    for (const TWaveName& w : kWaves)
      if (wave == w.name) {
        signal.wave = w.wave;
        known = true;
      }
    if (!known) throw EError(StrFormat("%s /Wave '%s' is none of sine, triangle, square, ramp, counter", at, wave));
    signal.amplitude = Number(*d, "Amplitude", false, 1000, at);
    signal.offset = Number(*d, "Offset", false, 0, at);
    const int64_t period = Number(*d, "Period", false, 1000, at);
    if (period < 1 || period > 86400000) throw EError(StrFormat("%s /Period %d is outside 1..86400000 ms", at, period));
    signal.periodMs = static_cast<uint32_t>(period);
    set.signals.push_back(signal);
  }
  return set;
}

// Time counts from `start_`. A counter gives offset + elapsed / baseTickUs, so 2500 µs at a 1000
// µs tick gives offset + 2. Other waves take the phase in [0, 1) from the elapsed time modulo the
// period. With a 2000 ms period and 500 ms elapsed the phase is 0.25: sine gives a, triangle 0,
// square a and ramp a / 4.
int64_t TLiveSignals::ValueAt(const TLiveSignal& signal, TSimClock::time_point now) const {
  const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
  if (signal.wave == TWave::Counter) return signal.offset + elapsedUs / set_.baseTickUs;
  const int64_t periodUs = int64_t{signal.periodMs} * 1000;
  const double phase = static_cast<double>(elapsedUs % periodUs) / static_cast<double>(periodUs);
  const double a = static_cast<double>(signal.amplitude);
  double value = 0;
  switch (signal.wave) {
    case TWave::Sine: value = a * std::sin(2 * M_PI * phase); break;
    // Rises from -a at phase 0 to +a at phase 0.5, then falls back to -a.
    case TWave::Triangle: value = a * (phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase); break;
    case TWave::Square: value = phase < 0.5 ? a : -a; break;
    case TWave::Ramp: value = a * phase; break;
    case TWave::Counter: break;
  }
  return signal.offset + static_cast<int64_t>(std::llround(value));
}

// A signal's first byte is its address times bytesPerAddress. Only the bytes inside the read are
// written, least significant first, and negative values keep their two's-complement low bytes. For
// example, a 4-byte signal at address 0x10 with 2 bytes per address covers bytes 32..35. A 4-byte
// read from byte 34 then gets bytes[0] = value >> 16 and bytes[1] = value >> 24.
void TLiveSignals::Overlay(uint64_t firstByte, uint32_t bytesPerAddress, std::vector<uint8_t>& bytes,
                           TSimClock::time_point now) const {
  const uint64_t endByte = firstByte + bytes.size();
  for (const TLiveSignal& signal : set_.signals) {
    const uint64_t start = uint64_t{signal.address} * bytesPerAddress;
    // Skips signals that lie wholly before or wholly after the read.
    if (start >= endByte || start + signal.size <= firstByte) continue;
    const auto value = static_cast<uint64_t>(ValueAt(signal, now));
    for (uint8_t i = 0; i < signal.size; ++i) {
      const uint64_t at = start + i;
      if (at >= firstByte && at < endByte) bytes[static_cast<size_t>(at - firstByte)] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
}

}  // namespace tolvek
