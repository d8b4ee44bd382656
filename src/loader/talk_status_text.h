// Names of the Talk status bytes a transfer can end with, so that a failed download says why
// in words: the statuses of the PC's own layers and those Quarvo drives answer for flash work.
#pragma once

#include <cstdint>

namespace tolvek {

// A short English text; "unknown status" for a byte no layer or drive is known to use.
const char* TalkStatusText(uint8_t status);

}  // namespace tolvek
