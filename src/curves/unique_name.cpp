// Unique names by numbering.
#include "curves/unique_name.h"

namespace tolvek {

namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The name without a trailing "(digits)" group and the blanks in front of it; only trimmed
// when the group is empty or holds anything but digits.
std::string BaseName(const std::string& proposed) {
  if (proposed.size() >= 3 && proposed.back() == ')') {
    size_t open = proposed.size() - 1;
    size_t digits = 0;
    while (open > 0 && proposed[open - 1] >= '0' && proposed[open - 1] <= '9') --open, ++digits;
    if (digits > 0 && open > 0 && proposed[open - 1] == '(') return TrimRight(proposed.substr(0, open - 1));
  }
  return TrimRight(proposed);
}

}  // namespace

std::string MakeUniqueName(const std::string& proposed, const std::function<bool(const std::string&)>& taken) {
  if (proposed.empty()) {
    if (!taken("Untitled")) return "Untitled";
    return MakeUniqueName("Untitled", taken);
  }
  const std::string base = BaseName(proposed);
  if (!taken(base)) return base;
  for (long n = 2;; ++n) {
    std::string candidate = base + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace tolvek
