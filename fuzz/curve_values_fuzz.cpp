// Curve value files: any bytes either parse into numbers that format and parse back to the
// same values, or fail with the conversion error; nothing else may happen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "curves/curve_values.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<double> values = tolvek::ParseCurveValues(text);
    const std::vector<double> again = tolvek::ParseCurveValues(tolvek::FormatCurveValues(values));
    if (again.size() != values.size()) std::abort();
    for (size_t i = 0; i < values.size(); ++i)
      if (std::isfinite(values[i]) && again[i] != values[i]) std::abort();
  } catch (const tolvek::EError&) {
  }
  return 0;
}
