// Parsing and documenting the simulator's options.
#include "sim_options.h"

#include <string_view>

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// Reads `text` as a whole number from `low` to `high` inclusive, or throws EError naming the
// option, the text as given and the range. A leading 0x or 0X is rewritten to the $ form before
// TryParseInt sees it, so "0x1F" is parsed as "$1F". A bare "0x" is only two characters long and
// is passed on unchanged.
int64_t Number(std::string_view option, std::string_view text, int64_t low, int64_t high) {
  std::string digits(text);
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = "$" + digits.substr(2);
  int64_t value = 0;
  // A parse failure and an out-of-range value give the same message. For example, "--address-width
  // 5" fails the check against 2..4.
  if (!TryParseInt(digits, value) || value < low || value > high)
    throw EError(StrFormat("%s: '%s' is not a number from %d to %d", option, text, low, high));
  return value;
}

// Turns text such as "87 03:A0" into bytes. Spaces and colons are dropped first, so they may
// separate the pairs anywhere. The remaining digits must be an even count from 2 to 510, which is
// 1 to 255 bytes; "8703A0860100" has 12 digits and gives 6 bytes.
std::vector<uint8_t> HexBytes(std::string_view option, std::string_view text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':') digits += c;
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 510)
    throw EError(StrFormat("%s: '%s' is not 1 to 255 bytes in hex", option, text));
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(Number(option, "$" + digits.substr(i, 2), 0, 255)));
  return bytes;
}

}  // namespace

// Returns the --help text as one raw string literal. The ranges and defaults it states are text
// only; the bounds that are actually enforced are the ones passed to num() in ParseSimOptions.
std::string SimUsage() {
  return R"(usage: tolvek-drivesim [options]

A simulated Quarvo drive on a pseudo-terminal. The first line written to standard output is the
device path the PC opens as its serial port.

Transport
  --link rs|tp1           link protocol on the line (default rs)
  --baud N                pace the line at N baud both ways, 10 bits per byte (default: unpaced)
  --spin-us N             after traffic, and before paced bytes due within N us, watch the line
                          for N us without sleeping: answer in microseconds like a drive, not in
                          a woken process's time (default 0: always sleep)
  --link-file PATH        also create a symbolic link PATH to the device
  --stdin-lifetime        stop when standard input closes (besides SIGTERM and SIGINT)
  --log FILE              write a timestamped hex transcript of the line

Drive
  --drive FILE            drive description (default: demo-drive.stx beside the executable)
  --partrees DIR          parameter tree files <module>.IN2 of the drive's modules
                          (default: ParTrees beside the executable)
  --name TEXT             device name, up to 16 characters (default: from the description)
  --device-type N         device type word (default: from the description)
  --protocol N            protocol byte of the login answer (default 32)
  --address-width N       address bytes, 2..4 (default 3)
  --data-width N          data word bytes, 1, 2 or 4 (default 2)
  --address-step N        address step per data word (default 2)
  --max-frame N           maximum frame length, 16..255 (default 255)
  --flash-base N          first flash address (default 0x800000)
  --busy-delay MS         time flash work and program start take (default 100)
  --flash-byte-ns NS      programming time per byte written to flash (default 8000)
  --reset-time MS         time the drive is not ready after a reset (default 300)
  --running               the firmware program runs from power-on
  --tp1-chunk-limit N     chunk limit a TP1 block write announces, 1..255 (default 64)

Message log
  --clock-start MS        the drive clock's value at power-on (default 0; 4294960000 wraps
                          its 32 bits after 7.3 s)
  --motor-events MS       log a motor event every MS milliseconds (default: none)

Recorder
  --rec-base-ns NS        the recorder's base sample time (default: the live signals' base tick)
  --rec-max-samples N     most samples per channel, 2..16384 (default 4096)
  --rec-channels N        channels, 1..8 (default 4)
  --rec-triggers N        trigger conditions, 1..8 (default 2)
  --rec-start-index N     ring slot a recording's first sample goes to (default 37)
  --no-recorder           the drive has no recorder (0x84..0x86 are unknown commands)

Axo controller (drives whose description has an /Axo section)
  --axo-busy N            answer every Nth controller request (0x8C) with 0xEC, busy

Faults (all off by default, any combination; SIGUSR1 turns them off, SIGUSR2 on again)
  --drop-every N          drop every Nth answer
  --corrupt-every N       send every Nth answer with a wrong check byte
  --garbage N             put N noise bytes before every answer frame (RS link)
  --silent-after N        send nothing after the first N answers
  --late-every N          hold back every Nth answer by the late time
  --late-ms MS            the late time (default 2500)
  --pieces N              write answers in pieces of N bytes
  --piece-gap MS          pause between two pieces (default 2)
  --unsolicited MS        send a frame of the drive's own every MS milliseconds (RS link)
  --unsolicited-frame HEX that frame (default 8703A0860100, a recorder event)
  --stuck-sector ADDR     the flash sector holding ADDR does not erase: 0x23 answers 0x14

Numbers are decimal, or hexadecimal with 0x or $.
)";
}

// Walks argv from index 1, matching each argument exactly against the option names. An option
// given twice keeps its last value. "--help" only sets a flag and parsing goes on, so a later
// unknown or bad option still throws. Any argument that is not an option, including a plain word,
// ends parsing with "unknown option".
TSimOptions ParseSimOptions(int argc, char** argv) {
  TSimOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    // Consumes the next argument as this option's value by advancing i, so that argument is never
    // tested as an option, even if it starts with "--". The view points into argv and stays valid
    // as long as argv does.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw EError(StrFormat("%s needs a value", opt));
      return argv[++i];
    };
    // Binds the option's name into Number's error message. Every range check below is inclusive,
    // and the bounds fit the field's type, so the casts that follow do not cut the value.
    auto num = [&](int64_t low, int64_t high) { return Number(opt, value(), low, high); };
    // Shortcuts into the drive and fault parts of the result, so the branches below can write to
    // them directly.
    TDriveConfig& d = o.drive;
    TFaultOptions& f = o.faults;
    if (opt == "--help" || opt == "-h") {
      o.help = true;
    } else if (opt == "--link") {
      const std::string_view kind = value();
      if (kind == "rs") o.link = TLinkKind::Rs;
      else if (kind == "tp1") o.link = TLinkKind::Tp1;
      else throw EError(StrFormat("--link: '%s' is neither rs nor tp1", kind));
    } else if (opt == "--baud") {
      o.baud = static_cast<int>(num(50, 10'000'000));
    } else if (opt == "--spin-us") {
      o.spinUs = static_cast<int>(num(0, 100'000));
    } else if (opt == "--link-file") {
      o.linkFile = value();
    } else if (opt == "--stdin-lifetime") {
      o.stdinLifetime = true;
    } else if (opt == "--log") {
      o.logFile = value();
    } else if (opt == "--drive") {
      o.driveFile = value();
    } else if (opt == "--partrees") {
      o.parTreesDir = value();
    } else if (opt == "--name") {
      // The name is stored before its length is checked. A name that is too long throws, and the
      // whole result is discarded with it.
      d.name = value();
      // Marks the name as taken from the command line; the usage text says its default comes from
      // the drive description.
      o.nameGiven = true;
      // size() counts bytes, so a name written in a multibyte encoding reaches the limit in fewer
      // characters.
      if (d.name.size() > 16) throw EError("--name: at most 16 characters");
    } else if (opt == "--device-type") {
      d.deviceType = static_cast<uint16_t>(num(0, 0xFFFF));
      // Like nameGiven, this marks a value whose default the usage text says comes from the
      // description.
      o.deviceTypeGiven = true;
    } else if (opt == "--protocol") {
      d.protocol = static_cast<uint8_t>(num(0, 255));
    } else if (opt == "--address-width") {
      d.addressWidth = static_cast<uint8_t>(num(2, 4));
    } else if (opt == "--data-width") {
      d.dataWidth = static_cast<uint8_t>(num(1, 4));
    } else if (opt == "--address-step") {
      d.addressStep = static_cast<uint8_t>(num(1, 4));
    } else if (opt == "--max-frame") {
      d.maxFrame = static_cast<uint8_t>(num(16, 255));
    } else if (opt == "--flash-base") {
      // The flash base may be any 32-bit address except 0.
      d.flashBase = static_cast<uint32_t>(num(1, 0xFFFFFFFF));
    } else if (opt == "--busy-delay") {
      d.busyDelayMs = static_cast<int>(num(0, 600'000));
    } else if (opt == "--flash-byte-ns") {
      d.flashByteNs = static_cast<int>(num(0, 10'000'000));
    } else if (opt == "--reset-time") {
      d.resetTimeMs = static_cast<int>(num(0, 600'000));
    } else if (opt == "--stuck-sector") {
      d.stuckSectorAddress = static_cast<int64_t>(num(0, 0xFFFFFFFF));
    } else if (opt == "--running") {
      d.running = true;
    } else if (opt == "--tp1-chunk-limit") {
      o.tp1ChunkLimit = static_cast<int>(num(1, 255));
    } else if (opt == "--drop-every") {
      f.dropEvery = static_cast<int>(num(1, 1'000'000));
    } else if (opt == "--corrupt-every") {
      f.corruptEvery = static_cast<int>(num(1, 1'000'000));
    } else if (opt == "--garbage") {
      f.garbageBytes = static_cast<int>(num(0, 4096));
    } else if (opt == "--silent-after") {
      f.silentAfter = static_cast<int>(num(0, 1'000'000'000));
    } else if (opt == "--late-every") {
      f.lateEvery = static_cast<int>(num(1, 1'000'000));
    } else if (opt == "--late-ms") {
      f.lateMs = static_cast<int>(num(0, 600'000));
    } else if (opt == "--pieces") {
      f.pieceBytes = static_cast<int>(num(1, 255));
    } else if (opt == "--piece-gap") {
      f.pieceGapMs = static_cast<int>(num(0, 60'000));
    } else if (opt == "--unsolicited") {
      o.unsolicitedMs = static_cast<int>(num(1, 3'600'000));
    } else if (opt == "--clock-start") {
      // Takes values up to 2^48 - 1, well past the 32-bit wrap that the usage text mentions for
      // 4294960000.
      o.messages.clockStartMs = static_cast<uint64_t>(num(0, (int64_t{1} << 48) - 1));
    } else if (opt == "--motor-events") {
      o.messages.motorEventsMs = static_cast<int>(num(1, 3'600'000));
    } else if (opt == "--rec-base-ns") {
      // The flag is needed because the config field always holds a number, 1'000'000 by default.
      // Only the flag tells a value given here apart from that default, which the usage text says
      // should be the live signals' base tick.
      o.recorder.baseTimeNs = static_cast<uint32_t>(num(1000, 1'000'000'000));
      o.recorderBaseGiven = true;
    } else if (opt == "--rec-max-samples") {
      o.recorder.maxSamples = static_cast<uint16_t>(num(2, 16384));
    } else if (opt == "--rec-channels") {
      o.recorder.channels = static_cast<uint8_t>(num(1, 8));
    } else if (opt == "--rec-triggers") {
      o.recorder.triggers = static_cast<uint8_t>(num(1, 8));
    } else if (opt == "--rec-start-index") {
      // Accepted over the full 16-bit range, whatever --rec-max-samples is set to.
      o.recorder.ringStart = static_cast<uint16_t>(num(0, 65535));
    } else if (opt == "--no-recorder") {
      // With this set, the usage text says 0x84..0x86 become unknown commands, matching the rows'
      // note in recorder.h.
      o.recorder.present = false;
    } else if (opt == "--axo-busy") {
      o.axoBusyEvery = static_cast<int>(num(1, 65535));
    } else if (opt == "--unsolicited-frame") {
      // Replaces the whole default frame in TSimOptions, not just some of its bytes.
      o.unsolicitedFrame = HexBytes(opt, value());
    } else {
      throw EError(StrFormat("unknown option '%s'", opt));
    }
  }
  // The caller gets every field either left at its default in TSimOptions or set from the command
  // line; the "Given" flags tell the two apart where the usage text names a default from
  // elsewhere.
  return o;
}

}  // namespace tolvek
