// Names of objects in one list (the curves of a service, the objects of a set) are kept
// distinct by numbering: "Curve", "Curve (2)", "Curve (3)", …
#pragma once

#include <functional>
#include <string>

namespace tolvek {

// The proposed name made unique against `taken`: empty becomes "Untitled"; trailing blanks and
// a trailing "(digits)" group with its leading blanks are dropped; then " (2)", " (3)", … are
// tried until `taken` says no.
std::string MakeUniqueName(const std::string& proposed, const std::function<bool(const std::string&)>& taken);

}  // namespace tolvek
