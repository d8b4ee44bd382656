// Variable choices and trigger events of the oscilloscope settings.
#include "oscilloscope/osci_var_choice.h"

#include "oscilloscope/osci_service.h"
#include "variables/var_dir.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {

// The array order is the dialog's order. Combined entries OR the bits together, so "Any edge" is
// 17 (16|1) and "Greater or equal" is 12 (8|4).
constexpr TTrigEventChoice kEvents[] = {
    {kTrigRisingEdge, "Rising edge"},       {kTrigFallingEdge, "Falling edge"},
    {kTrigRisingEdge | kTrigFallingEdge, "Any edge"},
    {kTrigGreaterThan, "Greater than"},     {kTrigLessThan, "Less than"},
    {kTrigGreaterThan | kTrigEqual, "Greater or equal"},
    {kTrigLessThan | kTrigEqual, "Less or equal"},
    {kTrigEqual, "Equal"},                  {kTrigTrue, "True"},
    {kTrigFalse, "False"},
};

// A numeric type gets every event except True and False, which is 8 of the 10.
bool NumericEvent(int32_t code) { return code != kTrigTrue && code != kTrigFalse; }
// Bool16 gets the three edge events plus True and False.
bool BooleanEvent(int32_t code) {
  return code == kTrigRisingEdge || code == kTrigFallingEdge || code == (kTrigRisingEdge | kTrigFallingEdge) ||
         code == kTrigTrue || code == kTrigFalse;
}

// Only address, scale, offset, unit and type are compared, the scale and offset as exact doubles.
// The names already matched in the lookup, and BitValue and VarSize are not compared.
template <class T>
bool Differs(const T& entry, const TOsciVarChoice& var) {
  return entry.VarRamAddr != var.VarRamAddr || entry.VarScale != var.VarScale || entry.VarOffset != var.VarOffset ||
         entry.VarUnit != var.VarUnit || entry.VarType != var.VarType;
}

// One template serves channels and triggers because they share these field names. The on flags,
// Enabled, TrigEvent and Level are not touched.
template <class T>
void Copy(const TOsciVarChoice& from, T& to) {
  to.DirName = from.DirName;
  to.VarName = from.VarName;
  to.VarRamAddr = from.VarRamAddr;
  to.VarScale = from.VarScale;
  to.VarOffset = from.VarOffset;
  to.VarUnit = from.VarUnit;
  to.VarType = from.VarType;
  to.BitValue = from.BitValue;
  to.VarSize = from.VarSize;
}

}  // namespace

void TOsciVarChoice::CopyTo(TChannelSettings& channel) const { Copy(*this, channel); }
void TOsciVarChoice::CopyTo(TTriggerSettings& trigger) const { Copy(*this, trigger); }

bool RecordableType(int32_t varType) {
  return varType == vtSInt16 || varType == vtUInt16 || varType == vtSInt32 || varType == vtBool16;
}

bool TriggerTakesLevel(int32_t varType) { return varType == vtSInt16 || varType == vtUInt16 || varType == vtSInt32; }

std::vector<TTrigEventChoice> TrigEventsFor(int32_t varType) {
  std::vector<TTrigEventChoice> events;
  for (const TTrigEventChoice& event : kEvents) {
    // TriggerTakesLevel and the Bool16 test never both hold, so each entry is added at most once.
    // Any other type gets an empty list.
    if (TriggerTakesLevel(varType) && NumericEvent(event.Code)) events.push_back(event);
    else if (varType == vtBool16 && BooleanEvent(event.Code)) events.push_back(event);
  }
  return events;
}

TOsciVarChoice ChoiceOf(const std::string& dirName, const TVarItem& var) {
  TOsciVarChoice choice;
  choice.DirName = dirName;
  choice.VarName = var.Name();
  choice.VarRamAddr = var.Address;
  choice.VarScale = var.Scale;
  choice.VarOffset = var.Offset;
  choice.VarUnit = var.UnitStr;
  choice.VarType = var.TypeNumber();
  choice.BitValue = var.BitAddress;
  // VarSize is the length of the variable's data buffer.
  choice.VarSize = static_cast<int32_t>(var.GetData().size());
  return choice;
}

// Deleted sections and deleted variables are skipped. With no variable service the loop never runs
// and the result is empty.
std::vector<TOsciVarSection> RecordableVariables(const TOsciService& service) {
  std::vector<TOsciVarSection> sections;
  const TVariableService* variables = service.Variables();
  for (int d = 0; variables && d < variables->DirCount(); ++d) {
    const TDirItem& dir = variables->GetDirItem(d);
    if (dir.Flags & dfDeleted) continue;
    TOsciVarSection section{dir.Name, {}};
    for (int v = 0; v < dir.VarCount(); ++v) {
      const TVarItem& var = dir.GetVarItem(v);
      if (!var.Has(vmDeleted) && RecordableType(var.TypeNumber())) section.Variables.push_back(ChoiceOf(dir.Name, var));
    }
    if (!section.Variables.empty()) sections.push_back(std::move(section));
  }
  return sections;
}

bool VariablesChanged(const TGeneralSettings& settings, const TOsciService& service) {
  // The lambda is generic, so the same check serves channels and triggers. A variable that can no
  // longer be found counts as changed.
  auto changed = [&](const auto& entry) {
    const TVarItem* var = service.FindVariable(entry.DirName, entry.VarName);
    return !var || Differs(entry, ChoiceOf(entry.DirName, *var));
  };
  // Channels and triggers that are off are never checked, so one naming a missing variable does
  // not count.
  for (const TChannelSettings& channel : settings.Channels)
    if (channel.ChannelOn && changed(channel)) return true;
  for (const TTriggerSettings& trigger : settings.Triggers)
    if (trigger.TriggerOn && changed(trigger)) return true;
  return false;
}

}  // namespace tolvek
