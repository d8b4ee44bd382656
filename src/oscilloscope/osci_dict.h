// Small readers and writers for the oscilloscope's stored dictionaries: every key is optional
// on reading and a written key replaces whatever the dictionary held under that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvek {

class TSLDictionary;
class TSLObject;

namespace osci_dict {

// Each Read leaves `value` unchanged when the key is absent; a value of the wrong kind fails
// with the script's cast error.
void Read(TSLDictionary& dict, std::string_view name, bool& value);
void Read(TSLDictionary& dict, std::string_view name, double& value);
void Read(TSLDictionary& dict, std::string_view name, int64_t& value);
void Read(TSLDictionary& dict, std::string_view name, int32_t& value);
void Read(TSLDictionary& dict, std::string_view name, std::string& value);

// Stores `value` (count 0 on entry) under `name`, replacing an entry of that name.
void Put(TSLDictionary& dict, std::string_view name, TSLObject* value);
void Write(TSLDictionary& dict, std::string_view name, bool value);
void Write(TSLDictionary& dict, std::string_view name, double value);
void Write(TSLDictionary& dict, std::string_view name, int64_t value);
void Write(TSLDictionary& dict, std::string_view name, std::string_view value);

}  // namespace osci_dict
}  // namespace tolvek
