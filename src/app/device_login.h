// What the device login dialog shows and checks, apart from the window: the profiles, ports
// and device types of the configuration's "Login" section, the rule that enables the port and
// type lists, the checks made when the user presses OK, and the results the main task logs
// the device in with. The desktop window draws this; tests drive it directly.
#pragma once

#include <string>
#include <vector>

namespace tolvek {

class TSLDictionary;

// One entry of a list: its name and the caption the list shows.
struct TLoginObject {
  std::string Name;
  std::string Caption;
};

// A device profile: "Select" says which lists the profile needs ("Port", "Type"); "Tolvek" is
// the value the device gets as "DefaultTolvek".
struct TLoginProfile : TLoginObject {
  std::string Select;
  std::string Tolvek;
};

struct TLoginDevicePort : TLoginObject {};
struct TLoginDeviceType : TLoginObject {};

class TDeviceLoginDialog {
public:
  // The user name the dialog proposes each time it is shown.
  static constexpr const char* kDefaultUserName = "User";

  // Fills the lists from the "Login" section: "Profiles" (each entry a dictionary with "Name",
  // "Caption", "Select", "Tolvek"), "DevicePort" and "DeviceType" (with "Name", "Caption").
  // A missing list fails with the section's lookup error.
  void Fill(TSLDictionary& loginSection);
  bool Filled() const { return filled_; }

  // Prepares the dialog for showing: the caption edit gets the proposed name, the password is
  // emptied, the user name reset; each list without a selection selects its first entry.
  void Prepare(const std::string& proposedName);

  const std::vector<TLoginProfile>& Profiles() const { return profiles_; }
  const std::vector<TLoginDevicePort>& Ports() const { return ports_; }
  const std::vector<TLoginDeviceType>& Types() const { return types_; }

  // Selections (-1: none). Out-of-range indexes select nothing.
  int ProfileIndex() const { return profileIndex_; }
  int PortIndex() const { return portIndex_; }
  int TypeIndex() const { return typeIndex_; }
  void SelectProfile(int index);
  void SelectPort(int index);
  void SelectType(int index);

  // The enabling rule: the port list is enabled when the selected profile's "Select" contains
  // "Port", the type list when it contains "Type".
  bool PortListEnabled() const;
  bool TypeListEnabled() const;

  // The edits.
  std::string DeviceCaption;
  std::string UserName;
  std::string Password;

  // OK: answers false (the dialog stays open) without a selected profile, or when the profile
  // needs a port or a type and none is selected; otherwise takes the results and answers true.
  bool Accept();

  // Results of the last accepted dialog.
  struct TResult {
    std::string DeviceName;  // the proposed name
    std::string DeviceCaption;
    std::string ProfileName;
    std::string PortName;
    std::string DeviceTypeName;
    std::string UserName;
    std::string Password;
    std::string DefaultTolvek;
  };
  const TResult& Result() const { return result_; }

private:
  const TLoginProfile* SelectedProfile() const;

  std::vector<TLoginProfile> profiles_;
  std::vector<TLoginDevicePort> ports_;
  std::vector<TLoginDeviceType> types_;
  int profileIndex_ = -1;
  int portIndex_ = -1;
  int typeIndex_ = -1;
  std::string proposedName_;
  TResult result_;
  bool filled_ = false;
};

}  // namespace tolvek
