// The table of status names.
#include "loader/talk_status_text.h"

#include "comm/talk_status.h"

namespace tolvek {

namespace {

// Maps Talk status bytes to short English names through a fixed table that is searched front to
// back. The first row whose byte matches wins, and a byte found in no row gets "unknown status".
// For example, TalkStatusText(0x14) returns "flash not erased".
struct TStatusRow {
  uint8_t Status;
  const char* Text;
};

// Below 0x80 the drive's own codes; from 0x80 the PC's port drivers, server and actors.
constexpr TStatusRow kStatusTexts[] = {
    {kTalkSuccess, "success"},
    {kTalkInProgress, "in progress"},
    {0x10, "unknown command"},
    {0x11, "bad request length"},
    {0x12, "address outside the drive's memory"},
    {0x13, "no information block"},
    {0x14, "flash not erased"},
    {0x15, "program running"},
    {0x16, "bad argument"},
    {0x17, "wrong kind of memory"},
    {0x18, "frame too long"},
    {0x19, "drive not ready"},
    {kTalkSlotOutOfRange, "port driver slot out of range"},
    {kTalkDriverNotOpen, "port driver not open"},
    {kTalkSlotTaken, "port driver slot taken"},
    {kTalkSendFailed, "send failed"},
    {kTalkNoPortDriver, "device without port driver"},
    {kTalkNotLockOwner, "device locked by another request"},
    {kTalkUnknownDevice, "unknown device"},
    {kTalkTimeout, "no answer in time"},
    {kTalkActorState, "actor state"},
    {kTalkDeviceFailure, "device failure"},
};

}  // namespace

const char* TalkStatusText(uint8_t status) {
  for (const TStatusRow& row : kStatusTexts)
    if (row.Status == status) return row.Text;
  // This is also reached for drive codes that fall between the listed ones.
  return "unknown status";
}

}  // namespace tolvek
