/*
 * Splits the program's arguments into positional words and "-Name[:value]" switches. Switches are
 * stored in a dictionary, keeping the first value of each name. The first argument also selects
 * the program mode, and in client mode the second argument is taken as the server address.
 */
#include "runtime/command_line.h"

#include <cctype>

#include "platform/text_format.h"
#include "platform/user_interface.h"

namespace tolvek {

std::string TCommandLine::SwitchValue(const std::string& name) const {
  // An absent switch and a switch given without a value both answer the empty string.
  return Switches->Known(name) ? Switches->GetStrWithName(name) : std::string();
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, TUserInterface& ui) {
  TCommandLine result;
  result.Switches = MakeRef<TSLDictionary>();
  for (const std::string& arg : args) {
    // An empty argument, or one not starting with '-', is kept as positional.
    if (arg.empty() || arg.front() != '-') {
      result.Positional.push_back(arg);
      continue;
    }
    size_t colon = arg.find(':');
    // For "-Script:run.sl" the colon is at 7, so the name is the 6 characters "Script" and the
    // value is "run.sl". Without a colon, the name is everything after the dash.
    std::string name = arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    std::string value = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
    if (result.Switches->Known(name)) {
      ui.ShowMessage(StrFormat("Error: Command Line Parameter Duplication of '-%s'", name), TMsgDlgType::mtError);
      // The duplicate is reported and skipped, so the first value stays.
      continue;
    }
    result.Switches->SetStrWithName(name, value);
  }

  if (!args.empty()) {
    std::string word = args.front();
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The mode word is compared in upper case, so "client" selects client mode. The first argument
    // still remains in the positional list.
    if (word == "CLIENT") result.Mode = TProgramMode::pmClient;
    else if (word == "SERVER") result.Mode = TProgramMode::pmServer;
    else if (word == "DEVELOP") result.Mode = TProgramMode::pmDevelop;
  }
  if (result.Mode == TProgramMode::pmClient && args.size() > 1) result.ServerAddress = args[1];
  return result;
}

}  // namespace tolvek
