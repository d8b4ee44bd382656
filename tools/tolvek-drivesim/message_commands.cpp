// The message buffer commands.
#include "message_commands.h"

#include "message_buffer.h"

namespace tolvek {

namespace {

TMessageBuffer& Log(TCommandContext& c) {
  c.request.Byte();  // the request byte, which chose the row
  c.request.End();
  TMessageBuffer* log = c.drive.MessageBuffer();
  if (!log || !log->Present()) throw EDriveStatus{dsUnknownCommand};
  return *log;
}

void Format(TCommandContext& c) {
  Log(c);
  c.answer.Byte(0);
  c.answer.Byte(TMessageBuffer::RecordBytes);
}

void Location(TCommandContext& c) {
  const TMessageBuffer& log = Log(c);
  for (int i = 0; i < 3; ++i) c.answer.Byte(static_cast<uint8_t>(log.Address() >> (8 * i)));
  c.answer.U16(log.BufferBytes());
}

void Pointer(TCommandContext& c) {
  TMessageBuffer& log = Log(c);
  // The clock first: a wrap it logs moves the pointer.
  const uint16_t wraps = log.ClockHighWord(c.now);
  c.answer.U16(log.Pointer());
  c.answer.U16(log.Count());
  c.answer.U16(wraps);
}

constexpr TCommandRow Rows[] = {
    {0x04, 1, "MessageFormat", false, false, Format},
    {0x04, 2, "MessageLocation", false, false, Location},
    {0x04, 3, "MessagePointer", false, false, Pointer},
};

}  // namespace

std::span<const TCommandRow> MessageCommandRows() { return Rows; }

}  // namespace tolvek
