// The oscilloscope's recording settings: what each channel records, what triggers a
// recording, and how long and how finely it samples. Plain data objects, used on the main
// thread only; they are stored as script dictionaries in recordings, in the program's default
// settings and in the device configuration.
//
// Reading is forgiving: every key is optional and a missing key keeps its default. A key of the
// wrong kind (a text where a number belongs) fails with the script's cast error; the general
// settings then return their scalars to the defaults and pass the failure on for the caller to
// show (channels and triggers read so far stay).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvek {

class TSLDictionary;

// One recorded drive variable and what is needed to address and scale it.
struct TChannelSettings {
  bool ChannelOn = false;
  bool Enabled = false;
  std::string DirName;
  std::string VarName;
  int64_t VarRamAddr = 0;
  double VarScale = 1.0;
  double VarOffset = 0.0;
  std::string VarUnit;
  int32_t VarType = 0;
  int32_t BitValue = 0;
  int32_t VarSize = 2;

  void ReadFrom(TSLDictionary& dict);
  void WriteTo(TSLDictionary& dict) const;
};

// Trigger event codes, as the drive evaluates them bit by bit.
enum : int32_t {
  kTrigFallingEdge = 1,
  kTrigLessThan = 2,
  kTrigEqual = 4,
  kTrigGreaterThan = 8,
  kTrigRisingEdge = 16,
  kTrigFalse = 32,
  kTrigTrue = 64,
};

// One trigger condition on a drive variable.
struct TTriggerSettings {
  bool TriggerOn = false;
  std::string DirName;
  std::string VarName;
  int64_t VarRamAddr = 0;
  double VarScale = 1.0;
  double VarOffset = 0.0;
  std::string VarUnit;
  int32_t VarType = 0;
  double Level = 0.0;
  int32_t BitValue = 0;
  int32_t VarSize = 2;
  int32_t TrigEvent = kTrigRisingEdge;

  void ReadFrom(TSLDictionary& dict);
  void WriteTo(TSLDictionary& dict) const;
};

enum class TTrigCond : int32_t { None = 0, TrigA = 1, TrigB = 2, TrigAAndB = 3, TrigAOrB = 4 };

// The whole recording set-up. Kept invariant by the dialog and the service:
// RecTime = (NrOfSamples - 1) * SampleDivider * IncrTime with SampleDivider >= 1.
class TGeneralSettings {
public:
  std::string Name = "Untitled";
  int32_t MaxSamples = 0;
  double RecTime = 1.0;
  std::string RecTimeDispUnit = "ms";
  int32_t AcqMode = 0;  // 0 single shot, 1 continuous
  bool ShowResult = false;
  int64_t NrOfSamples = 100;
  double IncrTime = 1.0;
  int64_t SampleDivider = 1;
  bool Pretrigger = false;
  int64_t PretValue = 10;
  bool Delay = false;
  double DelValue = 100.0;
  std::string DelTimeDispUnit = "s";
  std::string SampPrdDispUnit = "s";
  TTrigCond TrigCond = TTrigCond::None;
  std::vector<TChannelSettings> Channels;
  std::vector<TTriggerSettings> Triggers;

  // Reads every known key; see the header paragraph for failures.
  void ReadFrom(TSLDictionary& dict);
  void WriteTo(TSLDictionary& dict) const;
  // Scalars are copied; channels and triggers pairwise up to the smaller count of each, so
  // a source with fewer entries (the shipped defaults have no triggers) is never read past.
  void CopyFrom(const TGeneralSettings& other);

  int32_t ChannelCount() const { return static_cast<int32_t>(Channels.size()); }
  int32_t TriggerCount() const { return static_cast<int32_t>(Triggers.size()); }
  // Appends default entries up to the given counts (never removes any).
  void PadTo(int32_t channels, int32_t triggers);

private:
  void ResetScalars();
};

// Stored names of the trigger conditions, in code order.
const char* TrigCondName(TTrigCond cond);

}  // namespace tolvek
