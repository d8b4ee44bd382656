#!/usr/bin/env bash
# The installation's firmware download script (PackInst/Load.sct) with a 256 KiB image, run by
# the program without windows against the simulated drive at 115200 baud with its default flash
# programming time. The simulator paces what the drive sends, so the least the download can take
# is the wire time of the bytes read back plus the programming time of the bytes written (the
# measure of bench/loader_download_bench.cpp, which moves the same bytes through the loader
# service). Prints the script's own times (written, read back and verified, whole download
# between the stop and the reset) and the whole download as a multiple of that least time; the
# file check before the drive is touched is printed apart. Usage:
# bench/loader_script_download.sh BUILD_DIR [FORM]   (FORM: h86, gr2 or hx2; default h86)
set -euo pipefail
build=$(cd "${1:-build-release}" && pwd)
form=${2:-h86}
bin=$build/bin
for tool in tolvek tolvek-drivesim tolvek-firmware; do
  [ -x "$bin/$tool" ] || { echo "no $bin/$tool: build it first"; exit 1; }
done
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

baud=115200
flash_byte_ns=8000
# 256 KiB of program after the information blocks.
"$bin/tolvek-firmware" --program-bytes 262144 "$work/image.$form"

mkfifo "$work/sim.out"
"$bin/tolvek-drivesim" --baud "$baud" --flash-byte-ns "$flash_byte_ns" > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
read -r device < "$work/sim.out"

cat > "$work/download.sct" <<EOF
[B
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      'DeviceStatus' d.GetDeviceVar 'Started' eq [B exitloop ] if
    ] if
    t.IsExpired [B 'Box1 did not log in within 30 s' raisese ] if
    100 wait
  ] loop
  /DeviceName 'Box1' def
  '$work/image.$form' 'PackInst\Load.sct' loadobj exec
]
EOF
start=$(date +%s.%N)
TOLVEK_HOME=$bin TOLVEK_PORT_COM1=$device TOLVEK_PORT_COM2=/nonexistent/tty \
  "$bin/tolvek" -NoForm -NoAuto -Script:"$work/download.sct" -DebugLog:"$work/debug.log" > "$work/out.txt" 2>&1 || {
  echo "the download failed:"
  grep -v 'Tx:\|Rx:' "$work/debug.log" | tail -5
  exit 1
}
end=$(date +%s.%N)

python3 - "$work/out.txt" "$baud" "$flash_byte_ns" "$start" "$end" "$form" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
baud, flash_ns, start, end, form = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
m = re.search(r"(\d+) bytes written in ([\d.]+) s .*verified in ([\d.]+) s", text)
d = re.search(r"download time ([\d.]+) s", text)
if not m or not d:
    sys.exit("the script printed no times:\n" + text)
size, written, verified, download = int(m.group(1)), float(m.group(2)), float(m.group(3)), float(d.group(1))
least = size * 10.0 / baud + size * flash_ns * 1e-9
print(f"form .{form}, {size} bytes at {baud} baud, {flash_ns} ns programming per byte")
print(f"written            {written:8.3f} s")
print(f"read back/verified {verified:8.3f} s")
print(f"download           {download:8.3f} s  ({size / 1024 / download:.1f} KiB/s)")
print(f"least (wire of the bytes read back + programming) {least:.3f} s")
print(f"x_wire_and_programming {download / least:.2f}")
print(f"whole program run (start-up, login, file check, reset, start) {end - start:.3f} s")
PY
