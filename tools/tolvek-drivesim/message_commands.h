// The message buffer commands (0x04 with a request byte): where the drive's message ring is,
// how big its records are, and where the next record goes.
#pragma once

#include <span>

#include "command_table.h"

namespace tolvek {

// 0x04 0x01: unused byte, record size. 0x04 0x02: ring address (3 bytes), ring size in bytes
// (2). 0x04 0x03: write pointer (2), number of records (2), the clock's wraps (2). A drive
// without a log refuses them as unknown commands.
std::span<const TCommandRow> MessageCommandRows();

}  // namespace tolvek
