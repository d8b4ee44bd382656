#!/usr/bin/env bash
# The package made from the build in $1 by CPack ($2): its contents and dependencies, then
# unpacked with dpkg -x into a scratch root and run from there: the headless demo against the
# packaged simulated drive; as a user who may not write the installation, the view
# configuration lands in that user's configuration directory; and a serial port the user may
# not open says the user must be in the dialout group.
set -uo pipefail
build=$1
cpack=$2
scratch=$(mktemp -d /tmp/tolvek-package.XXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check WHAT COMMAND...: counts and reports a failed expectation
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

(cd "$scratch" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/out/tolvek_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || { echo "no package made" >&2; cat "$scratch/cpack.log" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for qt in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
  check "depends on $qt ($depends)" grep -q "$qt" <<<"$depends"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tolvek ./usr/bin/tolvek-sl ./usr/bin/tolvek-archive ./usr/bin/tolvek-drivesim \
  ./usr/lib/tolvek/tolvek ./usr/lib/tolvek/Archives/Config.sla ./usr/lib/tolvek/ViewConfig.ini \
  ./usr/lib/tolvek/ParTrees/ ./usr/lib/tolvek/Scripts/Demo.sct ./usr/include/tolvek_plugin.h \
  ./usr/share/applications/tolvek.desktop ./usr/share/icons/hicolor/scalable/apps/tolvek.svg \
  ./usr/share/man/man1/tolvek.1.gz ./usr/share/man/man1/tolvek-sl.1.gz ./usr/share/man/man1/tolvek-archive.1.gz \
  ./usr/share/man/man1/tolvek-drivesim.1.gz; do
  check "the package holds $path" grep -q " $path\( \|$\)" <<<"$contents"
done
check "the archives' sources stay out" bash -c "! grep -q 'usr/lib/tolvek/Archives/Config/' <<<\"\$0\"" "$contents"

root="$scratch/root"
dpkg -x "$deb" "$root" || exit 1
chmod -R go+rX "$root"
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/tolvek.desktop"
fi
for page in tolvek tolvek-sl tolvek-archive tolvek-drivesim; do
  check "man page $page reads" bash -c "zcat '$root/usr/share/man/man1/$page.1.gz' | grep -q '^.SH NAME'"
done

# The headless demo from the scratch root, against the packaged simulated drive.
coproc SIM { exec "$root/usr/bin/tolvek-drivesim" --stdin-lifetime 2>"$scratch/sim.err"; }
sim_pid=$SIM_PID
read -r device <&"${SIM[0]}"
cp "$root/usr/lib/tolvek/Scripts/Demo.sct" "$scratch/Demo.sct"
TOLVEK_PORT_COM1="$device" TOLVEK_PORT_COM2=/nonexistent/tty timeout 120 \
  "$root/usr/bin/tolvek" -NoForm -NoAuto -DebugLog:stderr -Script:"$scratch/Demo.sct" >"$scratch/demo.out" 2>&1
status=$?
check "the demo ends with status 0 (it ended with $status)" test "$status" -eq 0
check "the demo reached its end" grep -q "demo: done" "$scratch/demo.out"
check "the demo wrote and read back drive RAM" grep -q "demo: wrote 4660 to RAM word 4096 and read it back" "$scratch/demo.out"
kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null

# A user who may not write /usr/lib/tolvek: the view configuration is read from (and seeded
# into) that user's own configuration directory; the installation is untouched.
home="$scratch/home"
mkdir -p "$home"
chown 65534:65534 "$home" 2>/dev/null
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  before=$(sha1sum "$root/usr/lib/tolvek/ViewConfig.ini")
  # The port the configuration logs in on is a device the user may not open.
  port="$scratch/ttyS-locked"
  : >"$port"
  chgrp dialout "$port" 2>/dev/null
  chmod 660 "$port"
  HOME="$home" XDG_CONFIG_HOME= TOLVEK_PORT_COM1="$port" TOLVEK_PORT_COM2="$port" timeout 120 \
    setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$root/usr/bin/tolvek" -NoForm -NoAuto -DebugLog:stderr >"$scratch/user.out" 2>&1
  check "the user's view configuration is seeded from the installation's" \
    cmp -s "$home/.config/tolvek/ViewConfig.ini" "$root/usr/lib/tolvek/ViewConfig.ini"
  check "the installation's view configuration is untouched" test "$before" = "$(sha1sum "$root/usr/lib/tolvek/ViewConfig.ini")"
  check "a port the user may not open names the dialout group" grep -q "the user must be in the 'dialout' group" "$scratch/user.out"
else
  echo "not root: the other-user checks are skipped"
fi

if [ "$failures" -gt 0 ]; then
  echo "--- simulated drive" >&2
  tail -n 5 "$scratch/sim.err" >&2
  echo "--- demo output" >&2
  tail -n 30 "$scratch/demo.out" >&2
  [ -f "$scratch/user.out" ] && { echo "--- other user's output" >&2; tail -n 30 "$scratch/user.out" >&2; }
  exit 1
fi
echo "package $(basename "$deb"): contents, demo and user paths as expected"
