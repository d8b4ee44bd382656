// Dispatching a request frame to its table row and turning refusals into status answers.
#include "command_table.h"

#include "message_buffer.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Flash writes shorter than this are answered only when done: well within the time the PC
// waits for an answer (2000 ms) before it needs to hear that the work goes on.
constexpr std::chrono::milliseconds kAnnounceWorkAfter{1000};

}  // namespace

void TCommandTable::Add(std::span<const TCommandRow> rows) {
  for (const TCommandRow& row : rows) {
    for (const TCommandRow& have : rows_)
      if (have.command == row.command && have.selector == row.selector)
        throw EError(StrFormat("command $%.2X selector %d is already in the table", row.command,
                               row.selector));
    rows_.push_back(row);
  }
}

const TCommandRow* TCommandTable::Find(const std::vector<uint8_t>& frame) const {
  const TCommandRow* any = nullptr;
  for (const TCommandRow& row : rows_) {
    if (row.command != frame[0]) continue;
    if (row.selector < 0)
      any = &row;
    else if (frame.size() > 1 && frame[1] == row.selector)
      return &row;
  }
  return any;
}

TCommandResult TCommandTable::Execute(const std::vector<uint8_t>& frame, TDriveModel& drive,
                                      TSimClock::time_point now) const {
  TCommandResult result;
  const uint8_t command = frame[0];
  const TDriveConfig& config = drive.Config();
  TTalkAnswer answer(config.addressWidth);
  drive.TakeProgrammedBytes();
  try {
    result.row = Find(frame);
    if (!result.row) throw EDriveStatus{dsUnknownCommand};
    if (frame.size() > config.maxFrame) throw EDriveStatus{dsFrameTooLong};
    if (!result.row->whileStarting) drive.RequireReady(now);
    TTalkRequest request(frame, config.addressWidth, config.dataWidth);
    TCommandContext context{drive, request, answer, now};
    result.row->handler(context);
  } catch (const EDriveStatus& refused) {
    result.final = {command, refused.status};
    if (TMessageBuffer* log = drive.MessageBuffer()) log->CommandExecuted(frame, refused.status, now);
    return result;
  }
  const size_t programmed = drive.TakeProgrammedBytes();
  if (result.row->slow) {
    // Flash writes take their bytes' programming time, other slow work the busy delay; only work
    // that takes long is announced with the in-progress answer first.
    result.busy = programmed > 0
                      ? std::chrono::microseconds(static_cast<int64_t>(programmed) * config.flashByteNs / 1000)
                      : std::chrono::microseconds(std::chrono::milliseconds(config.busyDelayMs));
    if (programmed == 0 || result.busy >= kAnnounceWorkAfter) result.interim = {command, dsInProgress};
  }
  result.final = {command, dsOk};
  result.final.insert(result.final.end(), answer.Data().begin(), answer.Data().end());
  if (TMessageBuffer* log = drive.MessageBuffer()) log->CommandExecuted(frame, dsOk, now);
  return result;
}

}  // namespace tolvek
