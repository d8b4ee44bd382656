// The simulator's event loop: reads what the PC sends, lets the link answer, keeps the output
// flowing at its pace, sends the frames the drive model's activities have due, and ends on
// SIGTERM, SIGINT or (when asked) the end of a lifetime descriptor such as standard input.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "drive_link.h"
#include "line_output.h"
#include "pty_port.h"
#include "transcript.h"

namespace tolvek {

struct TServeOptions {
  // Serving ends when this descriptor reaches its end or fails; -1: no such descriptor. What
  // arrives on it is read and ignored.
  int lifetimeFd = -1;
  // How long after the last byte in or out, and how long before paced output is due, the loop
  // watches the line without sleeping; zero: it always sleeps.
  std::chrono::microseconds spin{0};
};

// Serves until stopped. SIGTERM and SIGINT must be blocked in the calling thread beforehand
// (they are taken from a signal descriptor here). Frames of the drive's own go out through the
// link when it carries them; on a link that does not they are taken and dropped, as they are
// while the PC has stopped reading and the output backlog is full.
void ServeDrive(TPtyPort& port, TDriveLink& link, TDriveModel& drive, TLineOutput& output,
                TTranscript* transcript, TSimCounters& counters, const TServeOptions& options);

}  // namespace tolvek
