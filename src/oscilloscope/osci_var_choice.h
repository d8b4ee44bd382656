// What the settings dialog offers for channels and triggers: the device's variable sections
// with the variables an oscilloscope can record (SInt16, UInt16, SInt32 and Bool16, the only
// types a recording can show), the trigger events each variable type allows, and the check
// before a start whether the variables named in the settings still are what the settings say.
// Plain data and pure functions on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oscilloscope/osci_settings.h"

namespace tolvek {

class TOsciService;
class TVarItem;

// One recordable variable as the settings store it.
struct TOsciVarChoice {
  std::string DirName;
  std::string VarName;
  int64_t VarRamAddr = 0;
  double VarScale = 1.0;
  double VarOffset = 0.0;
  std::string VarUnit;
  int32_t VarType = 0;
  int32_t BitValue = 0;
  int32_t VarSize = 2;

  // Copies the variable's data into a channel or a trigger (the trigger's event and level stay).
  void CopyTo(TChannelSettings& channel) const;
  void CopyTo(TTriggerSettings& trigger) const;
};

struct TOsciVarSection {
  std::string Name;
  std::vector<TOsciVarChoice> Variables;
};

// True for the variable types a recording can show.
bool RecordableType(int32_t varType);
TOsciVarChoice ChoiceOf(const std::string& dirName, const TVarItem& var);
// The device's live sections in their order, each with its recordable variables; sections
// without any are left out. Empty before the variable service exists.
std::vector<TOsciVarSection> RecordableVariables(const TOsciService& service);

// One trigger event the dialog offers.
struct TTrigEventChoice {
  int32_t Code;
  const char* Text;
};
// The events for a trigger variable of `varType`, in the dialog's order; none for types that
// cannot trigger.
std::vector<TTrigEventChoice> TrigEventsFor(int32_t varType);
// Numeric trigger variables take a level; booleans a bit.
bool TriggerTakesLevel(int32_t varType);

// True when a channel that is on, or a trigger that is on, names a variable that is gone or
// whose address, scale, offset, unit text or type differ from what the settings hold.
bool VariablesChanged(const TGeneralSettings& settings, const TOsciService& service);

}  // namespace tolvek
