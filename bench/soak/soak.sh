#!/usr/bin/env bash
# The soak run (not part of CI): the program without windows keeps a logged-in simulated drive
# busy for MINUTES (default 30) with parameter jobs, variable reads, memory reads, recordings and
# block downloads (soak.sct), while tolvek-drivesim injects faults: every 10th answer dropped,
# every 9th with a wrong check byte, every 11th held back beyond the PC's time-out, 3 bytes of
# noise before every answer frame and every answer split into 7-byte pieces. The log-in happens
# on a clean line (SIGUSR1 at once, SIGUSR2 when the load starts); at the end SIGUSR1 stops the
# faults and the script must finish twenty clean cycles without a failure.
#
# Watched from here: the program must not crash (exit status), must not hang (a progress line at
# least every HANG_SECONDS, default 180), and its resident memory is sampled every 10 s into
# rss.csv; the summary compares the memory after the first five minutes with the end.
#   bench/soak/soak.sh [MINUTES] [BUILD_DIR]      (BUILD_DIR default: build-release)
set -uo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-30}
build=${2:-build-release}
bin="$build/bin"
hang=${HANG_SECONDS:-180}
[ -x "$bin/tolvek" ] && [ -x "$bin/tolvek-drivesim" ] || { echo "build $build first (scripts/bench builds build-release)" >&2; exit 2; }
work=$(mktemp -d /tmp/tolvek-soak.XXXXXX)
cp bench/soak/soak.sct "$work/"
echo "soak: working in $work for $minutes minutes"

# SOAK_FAULTS replaces the fault options (empty: a clean run, to compare with).
faults=${SOAK_FAULTS---drop-every 10 --corrupt-every 9 --late-every 11 --garbage 3 --pieces 7 --piece-gap 1}
# shellcheck disable=SC2086
coproc SIM { exec "$bin/tolvek-drivesim" --stdin-lifetime $faults 2>"$work/sim.err"; }
read -r device <&"${SIM[0]}"
sim_pid=$SIM_PID
# The log-in and the services' start run on a clean line; the faults start with the load.
kill -USR1 "$sim_pid"
TOLVEK_PORT_COM1="$device" TOLVEK_PORT_COM2=/nonexistent/tty "$bin/tolvek" -NoForm -NoAuto \
  -Script:"$work/soak.sct" -DebugLog:"$work/debug.log" >"$work/out.txt" 2>"$work/err.txt" &
tolvek_pid=$!

rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }
echo "seconds,rss_kib" >"$work/rss.csv"
for _ in $(seq 1 60); do
  grep -aq "soak: logged in" "$work/debug.log" 2>/dev/null && break
  sleep 2
done
kill -USR2 "$sim_pid"
echo "soak: faults on"
start=$(date +%s)
last_progress=$start
last_cycle=""
verdict="ok"
faults_stopped=0
while kill -0 "$tolvek_pid" 2>/dev/null; do
  sleep 10
  now=$(date +%s)
  elapsed=$((now - start))
  r=$(rss "$tolvek_pid")
  [ -n "$r" ] && echo "$elapsed,$r" >>"$work/rss.csv"
  cycle=$(grep -a "soak: cycle" "$work/debug.log" 2>/dev/null | tail -n 1)
  if [ "$cycle" != "$last_cycle" ]; then last_cycle=$cycle; last_progress=$now; fi
  if [ $((now - last_progress)) -gt "$hang" ]; then
    verdict="hang: no progress for ${hang}s"
    # Where every thread stands is what tells a hang's cause; the stacks go beside the log.
    if command -v gdb >/dev/null; then
      gdb -p "$tolvek_pid" -batch -ex "thread apply all bt" >"$work/hang-stacks.txt" 2>&1
      echo "soak: the threads' stacks are in $work/hang-stacks.txt"
    fi
    kill -ABRT "$tolvek_pid"
    break
  fi
  if [ $faults_stopped -eq 0 ] && [ "$elapsed" -ge $((minutes * 60)) ]; then
    kill -USR1 "$sim_pid"
    touch "$work/soak.clean"
    faults_stopped=1
    echo "soak: faults stopped after ${elapsed}s"
  fi
done
wait "$tolvek_pid"
status=$?
exec {SIM[1]}>&-
wait "$sim_pid" 2>/dev/null

echo "soak: exit status $status ($verdict)"
grep -a "soak: " "$work/debug.log" | sed -n '1p;$p'
grep -a "soak: faults stopped\|soak: clean phase\|soak: done" "$work/debug.log"
awk -F, 'NR > 1 { if ($1 >= 300 && first == "") first = $2; last = $2; if ($2 > max) max = $2 }
  END { printf "soak: memory after 5 min %s KiB, at the end %s KiB, peak %s KiB\n", first, last, max }' "$work/rss.csv"
tail -n 3 "$work/sim.err"
[ "$verdict" = ok ] && [ "$status" -eq 0 ]
