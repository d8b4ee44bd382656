/*
 * Converts the recording settings to and from script dictionaries, one key at a time, through the
 * Read and Write helpers of osci_dict. Channels and triggers are stored as arrays of dictionaries,
 * and each entry reads and writes itself through ReadList and WriteList. The general settings
 * store the acquisition mode and trigger condition as text, and match the condition
 * case-insensitively on read. A failed general read puts the scalars back to their defaults
 * through ResetScalars and passes the exception on. CopyFrom and PadTo change list contents but
 * never shrink a list.
 */
#include "oscilloscope/osci_settings.h"

#include <algorithm>
#include <cctype>

#include "oscilloscope/osci_dict.h"
#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_object.h"
#include "script/sl_scalar.h"

namespace tolvek {

using namespace osci_dict;

namespace {

// The order must match the TTrigCond codes 0..4, because TrigCondName indexes this table by code
// and ReadFrom turns a matched index back into a code.
constexpr const char* kTrigCondNames[] = {"None", "TrigA", "TrigB", "TrigAAndB", "TrigAOrB"};

// Each char is cast to unsigned char first, because std::toupper is undefined for negative values
// other than EOF.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// An absent key leaves the list untouched. Entries are appended to what the list already holds, so
// reading into a list with 2 entries from an array of 4 leaves 6 entries. An array element that is
// not a dictionary fails in CastObj.
template <class T>
void ReadList(TSLDictionary& dict, const char* key, std::vector<T>& list) {
  if (!dict.Known(key)) return;
  TSLArray* array = CastObj<TSLArray>(dict.GetObjWithName(key));
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    T entry;
    entry.ReadFrom(*CastObj<TSLDictionary>(array->GetObjAtIndex(i)));
    list.push_back(std::move(entry));
  }
}

// A fresh array is built on every call, so an empty list is still written, as an empty array.
template <class T>
void WriteList(TSLDictionary& dict, const char* key, const std::vector<T>& list) {
  TRef<TSLArray> array = MakeRef<TSLArray>();
  for (const T& entry : list) {
    TRef<TSLDictionary> item = MakeRef<TSLDictionary>();
    entry.WriteTo(*item);
    array->Append(item.Get());
  }
  Put(dict, key, array.Get());
}

}  // namespace

// The code is used directly as the table index, so TTrigCond::TrigAOrB (4) gives "TrigAOrB".
const char* TrigCondName(TTrigCond cond) { return kTrigCondNames[static_cast<int>(cond)]; }

void TChannelSettings::ReadFrom(TSLDictionary& dict) {
  Read(dict, "Enabled", Enabled);
  Read(dict, "ChannelOn", ChannelOn);
  // An older spelling of ChannelOn; read after it, so it wins when both are there.
  Read(dict, "Visible", ChannelOn);
  Read(dict, "DirName", DirName);
  Read(dict, "VarName", VarName);
  Read(dict, "VarRamAddr", VarRamAddr);
  Read(dict, "VarScale", VarScale);
  Read(dict, "VarOffset", VarOffset);
  Read(dict, "VarUnit", VarUnit);
  Read(dict, "VarType", VarType);
  Read(dict, "BitValue", BitValue);
  Read(dict, "VarSize", VarSize);
}

// Only the current spelling ChannelOn is written, so a dictionary read under "Visible" is saved
// back under "ChannelOn". The integer fields are widened to int64_t for Write.
void TChannelSettings::WriteTo(TSLDictionary& dict) const {
  Write(dict, "Enabled", Enabled);
  Write(dict, "ChannelOn", ChannelOn);
  Write(dict, "DirName", std::string_view(DirName));
  Write(dict, "VarName", std::string_view(VarName));
  Write(dict, "VarRamAddr", VarRamAddr);
  Write(dict, "VarScale", VarScale);
  Write(dict, "VarOffset", VarOffset);
  Write(dict, "VarUnit", std::string_view(VarUnit));
  Write(dict, "VarType", int64_t{VarType});
  Write(dict, "BitValue", int64_t{BitValue});
  Write(dict, "VarSize", int64_t{VarSize});
}

void TTriggerSettings::ReadFrom(TSLDictionary& dict) {
  Read(dict, "TriggerOn", TriggerOn);
  Read(dict, "DirName", DirName);
  Read(dict, "VarName", VarName);
  Read(dict, "VarRamAddr", VarRamAddr);
  Read(dict, "VarScale", VarScale);
  Read(dict, "VarOffset", VarOffset);
  Read(dict, "VarUnit", VarUnit);
  Read(dict, "VarType", VarType);
  Read(dict, "BitValue", BitValue);
  Read(dict, "TrigEvent", TrigEvent);
  Read(dict, "VarSize", VarSize);
  Read(dict, "Level", Level);
}

void TTriggerSettings::WriteTo(TSLDictionary& dict) const {
  Write(dict, "TriggerOn", TriggerOn);
  Write(dict, "DirName", std::string_view(DirName));
  Write(dict, "VarName", std::string_view(VarName));
  Write(dict, "VarRamAddr", VarRamAddr);
  Write(dict, "VarScale", VarScale);
  Write(dict, "VarOffset", VarOffset);
  Write(dict, "VarUnit", std::string_view(VarUnit));
  Write(dict, "VarType", int64_t{VarType});
  Write(dict, "BitValue", int64_t{BitValue});
  Write(dict, "TrigEvent", int64_t{TrigEvent});
  Write(dict, "VarSize", int64_t{VarSize});
  Write(dict, "Level", Level);
}

// The defaults object takes over the lists and Name before it is assigned back. Every other field,
// MaxSamples and SampleDivider included, returns to its default, while Channels, Triggers and Name
// keep their contents.
void TGeneralSettings::ResetScalars() {
  TGeneralSettings defaults;
  defaults.Channels = std::move(Channels);
  defaults.Triggers = std::move(Triggers);
  defaults.Name = std::move(Name);
  *this = std::move(defaults);
}

// Name, MaxSamples, SampleDivider and SampPrdDispUnit have no key here, and WriteTo writes none
// for them either.
void TGeneralSettings::ReadFrom(TSLDictionary& dict) {
  try {
    Read(dict, "RecTimeDispUnit", RecTimeDispUnit);
    Read(dict, "RecTime", RecTime);
    // The match is case-sensitive. Any text other than "SingleShot" or "Continuous" leaves AcqMode
    // as it was.
    if (dict.Known("AcqMode")) {
      const std::string& mode = CastObj<TSLString>(dict.GetObjWithName("AcqMode"))->GetText();
      if (mode == "SingleShot") AcqMode = 0;
      else if (mode == "Continuous") AcqMode = 1;
    }
    Read(dict, "ShowResult", ShowResult);
    Read(dict, "NrOfSamples", NrOfSamples);
    Read(dict, "Pretrigger", Pretrigger);
    Read(dict, "PretValue", PretValue);
    Read(dict, "Delay", Delay);
    Read(dict, "DelValue", DelValue);
    Read(dict, "IncrTime", IncrTime);
    Read(dict, "DelTimeDispUnit", DelTimeDispUnit);
    if (dict.Known("TrigCond")) {
      // Both sides are upper-cased, so "trigaorb" matches "TrigAOrB" and gives code 4. A text that
      // matches no name leaves TrigCond unchanged.
      const std::string cond = Upper(CastObj<TSLString>(dict.GetObjWithName("TrigCond"))->GetText());
      for (int i = 0; i < 5; ++i)
        if (cond == Upper(kTrigCondNames[i])) TrigCond = static_cast<TTrigCond>(i);
    }
    ReadList(dict, "Channels", Channels);
    ReadList(dict, "Triggers", Triggers);
  } catch (...) {
    // A bare throw rethrows the original exception object with its type, so the caller sees the
    // cast error itself.
    ResetScalars();
    throw;
  }
}

void TGeneralSettings::WriteTo(TSLDictionary& dict) const {
  Write(dict, "RecTimeDispUnit", std::string_view(RecTimeDispUnit));
  Write(dict, "RecTime", RecTime);
  // Any AcqMode other than 1 is written as "SingleShot", so a value of 2 comes back as 0 on the
  // next read.
  Write(dict, "AcqMode", std::string_view(AcqMode == 1 ? "Continuous" : "SingleShot"));
  Write(dict, "ShowResult", ShowResult);
  Write(dict, "NrOfSamples", NrOfSamples);
  Write(dict, "Pretrigger", Pretrigger);
  Write(dict, "PretValue", PretValue);
  Write(dict, "Delay", Delay);
  Write(dict, "DelValue", DelValue);
  Write(dict, "IncrTime", IncrTime);
  Write(dict, "DelTimeDispUnit", std::string_view(DelTimeDispUnit));
  Write(dict, "TrigCond", std::string_view(TrigCondName(TrigCond)));
  WriteList(dict, "Channels", Channels);
  WriteList(dict, "Triggers", Triggers);
}

void TGeneralSettings::CopyFrom(const TGeneralSettings& other) {
  // The guard is needed because the reset below would wipe this object's scalars before they are
  // copied from itself.
  if (&other == this) return;
  std::vector<TChannelSettings> channels = std::move(Channels);
  std::vector<TTriggerSettings> triggers = std::move(Triggers);
  *this = TGeneralSettings();
  Name = other.Name;
  MaxSamples = other.MaxSamples;
  RecTime = other.RecTime;
  RecTimeDispUnit = other.RecTimeDispUnit;
  AcqMode = other.AcqMode;
  ShowResult = other.ShowResult;
  NrOfSamples = other.NrOfSamples;
  IncrTime = other.IncrTime;
  SampleDivider = other.SampleDivider;
  Pretrigger = other.Pretrigger;
  PretValue = other.PretValue;
  Delay = other.Delay;
  DelValue = other.DelValue;
  DelTimeDispUnit = other.DelTimeDispUnit;
  SampPrdDispUnit = other.SampPrdDispUnit;
  TrigCond = other.TrigCond;
  Channels = std::move(channels);
  Triggers = std::move(triggers);
  // The copy is pairwise up to the smaller count. For example, with 4 own channels and 2 in
  // `other`, channels 1 and 2 are overwritten and 3 and 4 keep their values, so the own count
  // never changes.
  for (size_t i = 0; i < std::min(Channels.size(), other.Channels.size()); ++i) Channels[i] = other.Channels[i];
  for (size_t i = 0; i < std::min(Triggers.size(), other.Triggers.size()); ++i) Triggers[i] = other.Triggers[i];
}

// The new entries are default-constructed, so they are off. For example, 2 channels padded to 4
// adds two channels that are off, and a list of 5 asked for 4 stays at 5.
void TGeneralSettings::PadTo(int32_t channels, int32_t triggers) {
  if (ChannelCount() < channels) Channels.resize(static_cast<size_t>(channels));
  if (TriggerCount() < triggers) Triggers.resize(static_cast<size_t>(triggers));
}

}  // namespace tolvek
