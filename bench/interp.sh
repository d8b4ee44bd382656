#!/usr/bin/env bash
# The script interpreter against Ghostscript: the five workloads of bench/interp/, written alike
# in both languages (Ghostscript without "bind", so it too looks every name up at run time),
# each run 7 times per interpreter, alternating, start-up included on both sides. Prints the
# medians of CPU time (user + system) and wall time and the ratio ours/Ghostscript; then the
# same net of start-up: beside every run of a workload each interpreter also runs an empty
# script, and the median of the differences is the net figure (Ghostscript's start-up is several
# times ours, so whole-process ratios flatter us on short workloads; taking the empty run next
# to each workload run keeps a machine whose speed drifts during the run from tilting the
# difference). Usage:
# bench/interp.sh BUILD_DIR
set -euo pipefail
build=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
sl=$(cd "$build" && pwd)/bin/tolvek-sl
command -v gs >/dev/null || { echo "ghostscript (gs) is not installed"; exit 1; }
[ -x "$sl" ] || { echo "no $sl: build tolvek-sl first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/interp/w*.sct "$here"/interp/w*.ps "$work"/
"$here"/interp/gen_w3.sh "$work"
cd "$work"

# Runs a command 5 times (interleaved by the caller) and prints "cpu_ms wall_ms" per run; the
# command's output goes to the file named by $1.
timed() {
  local out=$1
  shift
  python3 - "$out" "$@" <<'PY'
import resource, subprocess, sys, time
out = open(sys.argv[1], "w")
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.perf_counter()
subprocess.run(sys.argv[2:], stdout=out, check=True)
wall = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
print(f"{cpu * 1000:.1f} {wall * 1000:.1f}")
PY
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Start-up of each interpreter: an empty program, alternating, 9 runs each.
echo '[B ]' >empty.sct; : >empty.ps
: >start_ours.t; : >start_gs.t
for i in 1 2 3 4 5 6 7 8 9; do
  timed start.out "$sl" empty.sct >>start_ours.t
  timed start.out gs -q -dNODISPLAY -dNOSAFER empty.ps >>start_gs.t
done
so=$(cut -d' ' -f1 start_ours.t | median); sg=$(cut -d' ' -f1 start_gs.t | median)

printf '%-4s %10s %10s %10s %10s %8s %8s %12s %12s %8s\n' "" "ours cpu" "gs cpu" "ours wall" "gs wall" "cpu x" \
  "wall x" "ours net" "gs net" "net x"
for w in w1 w2 w3 w4 w5; do
  : >ours.t; : >gs.t; : >ours_net.t; : >gs_net.t
  for i in 1 2 3 4 5 6 7; do
    e=$(timed start.out "$sl" empty.sct | cut -d' ' -f1)
    r=$(timed ours.out "$sl" "$w.sct")
    echo "$r" >>ours.t
    awk -v a="${r%% *}" -v b="$e" 'BEGIN {printf "%.1f\n", a - b}' >>ours_net.t
    e=$(timed start.out gs -q -dNODISPLAY -dNOSAFER empty.ps | cut -d' ' -f1)
    r=$(timed gs.out gs -q -dNODISPLAY -dNOSAFER "$w.ps")
    echo "$r" >>gs.t
    awk -v a="${r%% *}" -v b="$e" 'BEGIN {printf "%.1f\n", a - b}' >>gs_net.t
  done
  if [ "$(tr -d '\n' <ours.out)" != "$(tr -d '\n' <gs.out)" ]; then
    echo "$w: results differ: ours '$(cat ours.out)', gs '$(cat gs.out)'"
    exit 1
  fi
  oc=$(cut -d' ' -f1 ours.t | median); gc=$(cut -d' ' -f1 gs.t | median)
  ow=$(cut -d' ' -f2 ours.t | median); gw=$(cut -d' ' -f2 gs.t | median)
  on=$(median <ours_net.t); gn=$(median <gs_net.t)
  printf '%-4s %8s ms %7s ms %7s ms %7s ms %8.2f %8.2f %9s ms %9s ms %8.2f\n' "$w" "$oc" "$gc" "$ow" "$gw" \
    "$(awk -v a="$oc" -v b="$gc" 'BEGIN {print a / b}')" "$(awk -v a="$ow" -v b="$gw" 'BEGIN {print a / b}')" \
    "$on" "$gn" "$(awk -v a="$on" -v b="$gn" 'BEGIN {print (b > 0) ? a / b : 0}')"
done
echo "start-up, empty program (median CPU of 9; the net columns take off the empty run beside each run): tolvek-sl $so ms, gs $sg ms"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
