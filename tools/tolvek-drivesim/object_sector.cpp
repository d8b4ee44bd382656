// The object sector's initial curves: read from the description, encoded as the PC writes them.
#include "object_sector.h"

#include <cmath>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Returns `fallback` only when the key is absent; a key that is present but holds no number fails,
// naming `where` and the key.
double Number(TSLDictionary& curve, const char* key, double fallback, const std::string& where) {
  if (!curve.Known(key)) return fallback;
  auto* number = dynamic_cast<TSLNumber*>(curve.GetObjWithName(key));
  if (!number) throw EError(StrFormat("%s /%s is not a number", where, key));
  return number->GetDouble();
}

// Appends the low `bytes` bytes of `value`, least significant first. A negative fixed value cast
// to uint64_t keeps its two's-complement low bytes, so -1.5 becomes -1500000 and is written as its
// four low bytes, which read back as that i32.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A value in millionths within low..high, or EError naming the curve and the field.
int64_t Fixed(double value, double low, double high, const TSectorCurve& curve, const char* what) {
  // Rounds to the nearest millionth, so a time of 0.25 s becomes 250000, in microseconds. The
  // negated range test also rejects NaN, because every comparison with NaN is false.
  const double scaled = std::round(value * 1e6);
  if (!(scaled >= low && scaled <= high))
    throw EError(StrFormat("object sector: %s of curve '%s' does not fit its field", what, curve.name));
  return static_cast<int64_t>(scaled);
}

}  // namespace

// Returns no curves when `root` is not a dictionary or has no /ObjectSector. speed, startAcc and
// stopAcc are never read here and stay 0.
std::vector<TSectorCurve> ReadSectorCurves(TSLObject* root, const std::string& where) {
  std::vector<TSectorCurve> curves;
  auto* dict = dynamic_cast<TSLDictionary*>(root);
  if (!dict || !dict->Known("ObjectSector")) return curves;
  auto* list = dynamic_cast<TSLArray*>(dict->GetObjWithName("ObjectSector"));
  if (!list) throw EError(where + " /ObjectSector is not an array");
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const std::string at = StrFormat("%s object sector curve %d", where, i + 1);
    auto* entry = dynamic_cast<TSLDictionary*>(list->GetObjAtIndex(i));
    if (!entry) throw EError(at + " is not a dictionary");
    TSectorCurve curve;
    auto* name = entry->Known("Name") ? dynamic_cast<TSLString*>(entry->GetObjWithName("Name")) : nullptr;
    // The length test counts bytes of the string, so the 16-byte name field written by
    // EncodeObjectSector always holds the whole name.
    if (!name || name->GetText().empty() || name->GetText().size() > 16)
      throw EError(at + " needs a /Name of 1 to 16 characters");
    curve.name = name->GetText();
    curve.time = Number(*entry, "Time", 1.0, at);
    if (!(curve.time > 0)) throw EError(at + " /Time must be above 0");
    // Both values are range-checked as doubles and then truncated by the casts, so a /Wizard of
    // 2.7 is stored as 2.
    const double type = Number(*entry, "Type", 0, at), wizard = Number(*entry, "Wizard", 2, at);
    if (type < 0 || type > 0xFFFF || wizard < 0 || wizard > 5) throw EError(at + " /Type or /Wizard is out of range");
    curve.typeIndex = static_cast<uint16_t>(type);
    curve.wizard = static_cast<uint16_t>(wizard);
    curve.start = Number(*entry, "Start", 0, at);
    curve.end = Number(*entry, "End", 0, at);
    // /Values wins over /Samples. /Start and /End are still read and encoded with the curve either
    // way.
    if (entry->Known("Values")) {
      auto* values = dynamic_cast<TSLArray*>(entry->GetObjWithName("Values"));
      if (!values) throw EError(at + " /Values is not an array");
      for (int32_t j = 0; j < values->GetCount(); ++j) {
        auto* v = dynamic_cast<TSLNumber*>(values->GetObjAtIndex(j));
        if (!v) throw EError(StrFormat("%s value %d is not a number", at, j + 1));
        curve.samples.push_back(v->GetDouble());
      }
    } else {
      const double n = Number(*entry, "Samples", 2, at);
      if (n < 2 || n > 0xFFFF) throw EError(at + " /Samples must lie in 2..65535");
      const int count = static_cast<int>(n);
      // The count is at least 2, so count - 1 never divides by zero. Start 0, End 1 and 3 samples
      // give 0, 0.5 and 1.
      for (int j = 0; j < count; ++j) curve.samples.push_back(curve.start + (curve.end - curve.start) * j / (count - 1));
    }
    curves.push_back(std::move(curve));
  }
  return curves;
}

// Each curve takes 46 bytes plus 4 per sample, after an 8-byte header. One curve of 2 samples
// gives 8 + 46 + 8 = 62 bytes, and the total is checked against kObjectSectorBytes only once
// everything is encoded.
std::vector<uint8_t> EncodeObjectSector(const std::vector<TSectorCurve>& curves) {
  if (curves.size() > 0xFFFF) throw EError("object sector: too many curves");
  std::vector<uint8_t> out = {0x51, 0x43, 0x01, 0x00};
  Put(out, curves.size(), 2);
  Put(out, 0, 2);
  for (const TSectorCurve& c : curves) {
    if (c.samples.size() > 0xFFFF) throw EError(StrFormat("object sector: curve '%s' has too many samples", c.name));
    // Pads the name with zeros to 16 bytes; any character past the 16th is dropped.
    for (size_t i = 0; i < 16; ++i) out.push_back(i < c.name.size() ? static_cast<uint8_t>(c.name[i]) : 0);
    Put(out, c.typeIndex, 2);
    Put(out, c.wizard, 2);
    Put(out, static_cast<uint64_t>(Fixed(c.time, 0, 4294967295.0, c, "the time")), 4);
    Put(out, static_cast<uint64_t>(Fixed(c.start, -2147483648.0, 2147483647.0, c, "the start point")), 4);
    Put(out, static_cast<uint64_t>(Fixed(c.end, -2147483648.0, 2147483647.0, c, "the end point")), 4);
    for (double limit : {c.speed, c.startAcc, c.stopAcc})
      Put(out, static_cast<uint64_t>(Fixed(limit, 0, 4294967295.0, c, "a limit")), 4);
    Put(out, c.samples.size(), 2);
    for (double v : c.samples) Put(out, static_cast<uint64_t>(Fixed(v, -2147483648.0, 2147483647.0, c, "a sample")), 4);
  }
  if (out.size() > kObjectSectorBytes) throw EError("object sector: the curves do not fit the sector");
  return out;
}

}  // namespace tolvek
