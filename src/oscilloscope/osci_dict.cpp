/*
 * Implements the optional-key readers and the replacing writers over script dictionaries. Each
 * Read looks the key up through Find and casts the stored object to the expected scalar kind. Each
 * Write wraps the value in a new script object and passes it to Put.
 */
#include "oscilloscope/osci_dict.h"

#include "platform/error.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "script/sl_object.h"
#include "script/sl_scalar.h"

namespace tolvek::osci_dict {

namespace {
TSLObject* Find(TSLDictionary& dict, std::string_view name) {
  return dict.Known(name) ? dict.GetObjWithName(name) : nullptr;
}
}  // namespace

void Read(TSLDictionary& dict, std::string_view name, bool& value) {
  if (TSLObject* obj = Find(dict, name)) value = CastObj<TSLBoolean>(obj)->GetValue();
}

void Read(TSLDictionary& dict, std::string_view name, double& value) {
  if (TSLObject* obj = Find(dict, name)) value = CastObj<TSLNumber>(obj)->GetDouble();
}

void Read(TSLDictionary& dict, std::string_view name, int64_t& value) {
  if (TSLObject* obj = Find(dict, name)) value = CastObj<TSLNumber>(obj)->GetInt64();
}

// Starts from the current value, so an absent key keeps it. A stored number outside the int32
// range fails with EInvalidCast rather than being truncated.
void Read(TSLDictionary& dict, std::string_view name, int32_t& value) {
  int64_t wide = value;
  Read(dict, name, wide);
  if (wide < INT32_MIN || wide > INT32_MAX) throw EInvalidCast();
  value = static_cast<int32_t>(wide);
}

void Read(TSLDictionary& dict, std::string_view name, std::string& value) {
  if (TSLObject* obj = Find(dict, name)) value = CastObj<TSLString>(obj)->GetText();
}

void Put(TSLDictionary& dict, std::string_view name, TSLObject* value) {
  // A local reference holds the object, which arrives with count 0, for the duration of the store.
  TRef<TSLObject> hold(value);
  if (!dict.ReplaceObject(name, value)) dict.SetObjWithName(name, value);
}

void Write(TSLDictionary& dict, std::string_view name, bool value) { Put(dict, name, NewObj<TSLBoolean>(value)); }
void Write(TSLDictionary& dict, std::string_view name, double value) { Put(dict, name, NewObj<TSLDouble>(value)); }
void Write(TSLDictionary& dict, std::string_view name, int64_t value) { Put(dict, name, NewObj<TSLLongint>(value)); }
void Write(TSLDictionary& dict, std::string_view name, std::string_view value) {
  Put(dict, name, NewObj<TSLString>(value));
}

}  // namespace tolvek::osci_dict
