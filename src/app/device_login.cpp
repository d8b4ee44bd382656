/*
 * Reads the profile, port and device type lists from a script dictionary into vectors, keeps one
 * selected index per list, and turns the selections and edits into a result when OK is pressed.
 * Fill resets every selection to none, and Prepare then picks the first entry of each non-empty
 * list still without one. The selected profile's "Select" text decides which of the other lists
 * Accept checks and reads.
 */
#include "app/device_login.h"

#include <type_traits>

#include "script/sl_dictionary.h"
#include "script/sl_object.h"

namespace tolvek {

namespace {

// A string entry of a list entry, empty when absent.
std::string TextOf(TSLDictionary& entry, const char* name) {
  // An absent key gives an empty string, not a lookup error, so optional fields such as "Select"
  // may be left out.
  return entry.Known(name) ? entry.GetStrWithName(name) : std::string();
}

template <class T>
std::vector<T> ReadList(TSLDictionary& section, const char* listName) {
  TSLDictionary& list = *CastObj<TSLDictionary>(section.GetObjWithName(listName));
  std::vector<T> objects;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    TSLDictionary& entry = *CastObj<TSLDictionary>(list.GetObjAtIndex(i));
    T object;
    object.Name = TextOf(entry, "Name");
    object.Caption = TextOf(entry, "Caption");
    // Only profiles have Select and Tolvek; the compile-time branch lets the port and type
    // instantiations build without them.
    if constexpr (std::is_same_v<T, TLoginProfile>) {
      object.Select = TextOf(entry, "Select");
      object.Tolvek = TextOf(entry, "Tolvek");
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

void Select(int& selection, int index, size_t count) {
  // The index is cast only after it is known to be non-negative. With count 3: index 2 stays 2,
  // while 3 or -2 become -1.
  selection = index >= 0 && static_cast<size_t>(index) < count ? index : -1;
}

// Substring match: "PortType" enables both lists, and "Ports" still counts as "Port".
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

void TDeviceLoginDialog::Fill(TSLDictionary& loginSection) {
  profiles_ = ReadList<TLoginProfile>(loginSection, "Profiles");
  ports_ = ReadList<TLoginDevicePort>(loginSection, "DevicePort");
  types_ = ReadList<TLoginDeviceType>(loginSection, "DeviceType");
  // Old indexes could point past the new lists, so refilling clears them.
  profileIndex_ = portIndex_ = typeIndex_ = -1;
  filled_ = true;
}

void TDeviceLoginDialog::Prepare(const std::string& proposedName) {
  proposedName_ = proposedName;
  DeviceCaption = proposedName;
  Password.clear();
  UserName = kDefaultUserName;
  // A selection from an earlier showing is kept; only an empty list stays at -1.
  if (profileIndex_ < 0 && !profiles_.empty()) profileIndex_ = 0;
  if (portIndex_ < 0 && !ports_.empty()) portIndex_ = 0;
  if (typeIndex_ < 0 && !types_.empty()) typeIndex_ = 0;
}

void TDeviceLoginDialog::SelectProfile(int index) { Select(profileIndex_, index, profiles_.size()); }
void TDeviceLoginDialog::SelectPort(int index) { Select(portIndex_, index, ports_.size()); }
void TDeviceLoginDialog::SelectType(int index) { Select(typeIndex_, index, types_.size()); }

const TLoginProfile* TDeviceLoginDialog::SelectedProfile() const {
  return profileIndex_ >= 0 ? &profiles_[static_cast<size_t>(profileIndex_)] : nullptr;
}

bool TDeviceLoginDialog::PortListEnabled() const {
  const TLoginProfile* profile = SelectedProfile();
  return profile && Contains(profile->Select, "Port");
}

bool TDeviceLoginDialog::TypeListEnabled() const {
  const TLoginProfile* profile = SelectedProfile();
  return profile && Contains(profile->Select, "Type");
}

bool TDeviceLoginDialog::Accept() {
  const TLoginProfile* profile = SelectedProfile();
  if (!profile) return false;
  const bool needsPort = PortListEnabled();
  const bool needsType = TypeListEnabled();
  // Example: an empty port list, or SelectPort(5) on three ports, leaves portIndex_ at -1, so OK
  // is refused.
  if ((needsPort && portIndex_ < 0) || (needsType && typeIndex_ < 0)) return false;
  // result_ changes only on success, so a refused OK keeps the last accepted result.
  result_.DeviceName = proposedName_;
  result_.ProfileName = profile->Name;
  result_.DefaultTolvek = profile->Tolvek;
  // A disabled list gives an empty name, even when one of its entries is selected.
  result_.PortName = needsPort ? ports_[static_cast<size_t>(portIndex_)].Name : std::string();
  result_.DeviceTypeName = needsType ? types_[static_cast<size_t>(typeIndex_)].Name : std::string();
  result_.DeviceCaption = DeviceCaption;
  result_.UserName = UserName;
  result_.Password = Password;
  return true;
}

}  // namespace tolvek
