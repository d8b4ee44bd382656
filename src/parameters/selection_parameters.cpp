// The selection directories and their children.
#include "parameters/selection_parameters.h"

#include "parameters/parameter_text.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {

// The value a child of a selection directory names, when it is such a child.
bool ChildValueOf(const TParameter& child, uint32_t& value) {
  // Radio children, including TRadioChildBitParameter, and enumeration children name a value.
  // Check children do not, so SelectedChild never returns one.
  if (auto* radio = dynamic_cast<const TRadioChildParameter*>(&child)) {
    value = radio->ChildValue;
    return true;
  }
  if (auto* item = dynamic_cast<const TEnumChildParameter*>(&child)) {
    value = item->ChildValue;
    return true;
  }
  return false;
}

// Called from the children's TreeLoaded, so a directory is marked as soon as any of its children
// carries pmSetsFlags.
void MarkParentFlags(TParameter& child) {
  if (TParameter* parent = child.Parent()) parent->Mark(pmSetsFlags | pmKeepValid);
}

}  // namespace

// The number is range-checked as int64_t before narrowing, so "70000" or "-1" throw instead of
// wrapping to 4464 or 65535.
uint16_t ParseWordText(const std::string& text) {
  const int64_t value = ParseValueText(text, 64, true, false);
  if (value < 0 || value > 0xFFFF) throw EError("Value out of range of UInt16 type!");
  return static_cast<uint16_t>(value);
}

template <class Base>
void TWordDir<Base>::ReadWordKeys(TSLNamedCollection& record) {
  this->ReadUpid(record);
  Default = static_cast<uint16_t>(RecordInt(record, "DefValue"));
  this->RomAddress = static_cast<uint32_t>(RecordInt(record, "RomAddress"));
  this->RamAddress = static_cast<uint32_t>(RecordInt(record, "RamAddress"));
}

template <class Base>
void TWordDir<Base>::GetValueText(std::string& value, std::string& unit, uint8_t) {
  value = std::to_string(Current);
  unit.clear();
}

template <class Base>
void TWordDir<Base>::SetValueText(const std::string& text, uint8_t) {
  // Only Pending changes here. Current takes the new word in Commit or after a read.
  Pending = ParseWordText(text);
}

template <class Base>
int64_t TWordDir<Base>::GetIntValue() {
  // CheckValid throws while the directory is not valid, so a stale word is never returned.
  this->CheckValid();
  return Current;
}

template <class Base>
bool TWordDir<Base>::Commit() {
  // Nothing changes when the word is unchanged and already valid. The first commit after losing
  // validity always reports a change: with Current 5 and Pending 5 but no pmValid, the node is
  // marked changed and valid and Commit returns true.
  if (Pending == Current && this->Has(pmValid)) return false;
  Current = Pending;
  this->Mark(pmChanged | pmValid);
  return true;
}

template <class Base>
bool TWordDir<Base>::SendUpdate(TTalkActor& actor, TTalkLink&, TParameter::TCompletion completion) {
  return this->SendUpidRead(actor, std::move(completion));
}

template <class Base>
bool TWordDir<Base>::TakeUpdate(TTalkActor& actor, TTalkLink&) {
  // The drive's word passes through Pending and Commit just like a local edit, so pmChanged is set
  // only when the word differs or the node was not valid.
  return this->TakeUpidRead(actor, 2, [this](std::string_view bytes) {
    Pending = WordFromBytes(bytes);
    return Commit();
  });
}

template <class Base>
bool TWordDir<Base>::SendModify(TTalkActor& actor, TTalkLink&, TParameter::TCompletion completion) {
  // Pending is written, not Current. Current takes the value only through a later Commit or read.
  return this->SendUpidWrite(actor, WordBytes(Pending), std::move(completion));
}

template <class Base>
bool TWordDir<Base>::TakeModify(TTalkActor& actor, TTalkLink&) {
  return this->TakeUpidWrite(actor);
}

template <class Base>
TParameter* TWordDir<Base>::SelectedChild() const {
  // A linear scan in child order, so when two children share a value, the first one wins.
  for (int i = 0; i < this->ChildCount(); ++i) {
    uint32_t value = 0;
    if (ChildValueOf(this->ChildAt(i), value) && value == Current) return &this->ChildAt(i);
  }
  return nullptr;
}

// The member templates are defined in this file, so both bases are instantiated explicitly.
// TGenericDirParameter is used by the radio, check and bit directories, and TParameter by the
// enumeration directory.
template class TWordDir<TGenericDirParameter>;
template class TWordDir<TParameter>;

TRadioDir16Parameter::TRadioDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TWordDir(owner, record, kImageRadio) {
  // Without a record, every word stays at 0.
  if (record) ReadWordKeys(*record);
}

TCheckDir16Parameter::TCheckDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TWordDir(owner, record, kImageCheck) {
  if (record) ReadWordKeys(*record);
}

// The keys are read here directly instead of through ReadWordKeys, because the two bit addresses
// are needed as well.
TRadioDirBitParameter::TRadioDirBitParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TWordDir(owner, record, kImageRadio) {
  if (!record) return;
  Default = static_cast<uint16_t>(RecordInt(*record, "DefValue"));
  ReadUpid(*record);
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RomBitAddr = static_cast<uint32_t>(RecordInt(*record, "RomBitAddr"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
  RamBitAddr = static_cast<uint32_t>(RecordInt(*record, "RamBitAddr"));
}

TEnumDir16Parameter::TEnumDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TWordDir(owner, record) {
  if (!record) return;
  Default = static_cast<uint16_t>(RecordInt(*record, "DefValue"));
  ReadUpid(*record);
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
}

void TEnumDir16Parameter::GetValueText(std::string& value, std::string& unit, uint8_t) {
  unit.clear();
  TParameter* selected = SelectedChild();
  // When no child matches, the decimal word is shown: word 7 with children for 0 and 1 reads "7".
  value = selected ? selected->Caption : std::to_string(Current);
}

void TEnumDir16Parameter::SetValueText(const std::string& text, uint8_t) {
  // The names the value text shows are read back first.
  for (int i = 0; i < ChildCount(); ++i) {
    uint32_t value = 0;
    // Captions must match exactly, and the first matching child wins. Its value is narrowed to 16
    // bits.
    if (ChildAt(i).Caption == text && ChildValueOf(ChildAt(i), value)) {
      Pending = static_cast<uint16_t>(value);
      return;
    }
  }
  // Any other text is parsed as a number, so "3" selects word 3 even when no child is captioned
  // for it.
  Pending = ParseWordText(text);
}

// A child without a parent also fails here, since dynamic_cast of a null pointer yields null.
TWordSelection& TSelectionChild::WordOf(TParameter& child) {
  auto* word = dynamic_cast<TWordSelection*>(child.Parent());
  if (!word) throw EError(std::string(child.ClassName()) + ": not below a selection directory");
  return *word;
}

void TGenericChildParameter::RequestUpdate(TServiceClient& client) { Word().Node().RequestUpdate(client); }
void TGenericChildParameter::RequestModify(TServiceClient& client) { Word().Node().RequestModify(client); }
void TGenericChildParameter::Invalidate(TServiceClient& client) { Word().Node().Invalidate(client); }

// Unlike Word(), this does not throw for a wrong parent; such a child simply counts as not valid.
bool TGenericChildParameter::IsValid() const {
  auto* word = dynamic_cast<TWordSelection*>(Parent());
  return word && word->Node().IsValid();
}

bool TGenericChildParameter::GetBoolValue() {
  // Validity is the directory's, so this throws while the directory's word is unknown.
  CheckValid();
  return CurrentBool();
}

TRadioChildParameter::TRadioChildParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericChildParameter(owner, record) {
  if (!record) return;
  ReadFlagsToSet(*record);
  ChildValue = static_cast<uint32_t>(RecordInt(*record, "ChildValue"));
}

bool TRadioChildParameter::CurrentBool() const {
  auto* word = dynamic_cast<TWordSelection*>(Parent());
  return word && word->Current == ChildValue;
}

void TRadioChildParameter::SetBoolValue(bool value) {
  if (value) Word().Pending = static_cast<uint16_t>(ChildValue);
}

void TRadioChildParameter::TreeLoaded(bool online) {
  TParameter::TreeLoaded(online);
  // Radio and enumeration children mark their directory only when the tree loads online. Check
  // children, below, mark it either way.
  if (online && Has(pmSetsFlags)) MarkParentFlags(*this);
}

TCheckChildParameter::TCheckChildParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericChildParameter(owner, record) {
  if (!record) return;
  ReadFlagsToSet(*record);
  ChildValue = static_cast<uint32_t>(RecordInt(*record, "ChildValue"));
  // ChildValue is a bit number, and only its low five bits count: 3 and 35 both give mask 0x8.
  ChildMask = 1u << (ChildValue & 31);
}

bool TCheckChildParameter::CurrentBool() const {
  auto* word = dynamic_cast<TWordSelection*>(Parent());
  return word && (word->Current & ChildMask) != 0;
}

void TCheckChildParameter::SetBoolValue(bool value) {
  TWordSelection& word = Word();
  // Example: Current 0x0001 with nothing queued, and switching on the child with mask 0x4, gives
  // Pending 0x0005. Switching on mask 0x10 while the write is queued then gives 0x0015.
  uint32_t bits = word.Node().Has(pmModifyQueued) ? word.Pending : word.Current;
  bits = value ? (bits | ChildMask) : (bits & ~ChildMask);
  word.Pending = static_cast<uint16_t>(bits);
}

void TCheckChildParameter::TreeLoaded(bool online) {
  TParameter::TreeLoaded(online);
  if (Has(pmSetsFlags)) MarkParentFlags(*this);
}

TEnumChildParameter::TEnumChildParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TParameter(owner, record) {
  // An enumeration child reads only its value, as a 16-bit number.
  if (record) ChildValue = static_cast<uint16_t>(RecordInt(*record, "ChildValue"));
}

// Jobs go to the directory. WordOf throws when the parent is not a selection directory.
void TEnumChildParameter::RequestUpdate(TServiceClient& client) {
  TSelectionChild::WordOf(*this).Node().RequestUpdate(client);
}
void TEnumChildParameter::RequestModify(TServiceClient& client) {
  TSelectionChild::WordOf(*this).Node().RequestModify(client);
}
void TEnumChildParameter::Invalidate(TServiceClient& client) { TSelectionChild::WordOf(*this).Node().Invalidate(client); }

bool TEnumChildParameter::IsValid() const {
  auto* word = dynamic_cast<TWordSelection*>(Parent());
  return word && word->Node().IsValid();
}

void TEnumChildParameter::TreeLoaded(bool online) {
  TParameter::TreeLoaded(online);
  if (online && Has(pmSetsFlags)) MarkParentFlags(*this);
}

}  // namespace tolvek
