// The parameter commands: 0x88 reads a parameter's value by UPID from ROM (selector 0) or RAM
// (selector 1), 0x89 writes it to ROM (0), RAM (1) or both (2). The UPID travels as two bytes,
// least significant first; the value bytes follow it in a write and the status in an answer.
#include <algorithm>

#include "command_table.h"

namespace tolvek {

namespace {

void ReadParameter(TCommandContext& c) {
  const uint8_t selector = c.request.Byte();
  const uint16_t upid = c.request.U16();
  c.request.End();
  std::vector<uint8_t> value = c.drive.ReadParameter(upid, selector == 0 ? pmRom : pmRam);
  // Only a string can be longer than the answer frame; it is cut as the string command cuts.
  value.resize(std::min<size_t>(value.size(), c.drive.Config().maxFrame - 2u));
  c.answer.Bytes(value);
}

void WriteParameter(TCommandContext& c) {
  const uint8_t selector = c.request.Byte();
  const uint16_t upid = c.request.U16();
  c.drive.WriteParameter(upid, selector != 1, selector != 0, c.request.Rest());
}

constexpr TCommandRow Rows[] = {
    // command, selector, name, slow, while starting, handler
    {0x88, 0, "ReadParameterRom", false, false, ReadParameter},
    {0x88, 1, "ReadParameterRam", false, false, ReadParameter},
    {0x89, 0, "WriteParameterRom", false, false, WriteParameter},
    {0x89, 1, "WriteParameterRam", false, false, WriteParameter},
    {0x89, 2, "WriteParameterBoth", false, false, WriteParameter},
};

}  // namespace

std::span<const TCommandRow> ParameterCommandRows() { return Rows; }

}  // namespace tolvek
