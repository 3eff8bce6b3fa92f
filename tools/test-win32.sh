#!/bin/bash
# The Windows half of the test command: builds tessaro.dll and every suite with MinGW-w64 and
# runs them as Windows executables under 32-bit Wine, in a throwaway prefix (.wine-ci) with
# the null graphics driver. Expects the packages of tools/packages.txt (tools/install-deps.sh).
#
# Wine's own processes are started here with their output in a log, never on our stdout: a
# server or service that inherits CI's pipe keeps it open and the job never ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=build/win32
log="$root/build/wine-setup.log"
started=$SECONDS
phase_start=$SECONDS

phase() {
    echo "== win32: $* (at $((SECONDS - started)) s)"
    phase_start=$SECONDS
}
phase_done() { echo "== win32: $1 took $((SECONDS - phase_start)) s"; }

for tool in wine wineboot wineserver i686-w64-mingw32-g++-posix cmake ninja; do
    if ! command -v "$tool" >/dev/null; then
        echo "win32: $tool is missing; run tools/install-deps.sh" >&2
        exit 1
    fi
done

export WINEPREFIX="$root/.wine-ci" WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installers; no crash debugger, which would wait headless for ever.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export HOME="${HOME:-$root}"
unset DISPLAY WAYLAND_DISPLAY

stop_wine() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_wine EXIT
trap 'exit 130' INT TERM

# Runs a Wine set-up step with its output in the log; shows the log when it fails.
wine_step() {
    if ! "$@" </dev/null >>"$log" 2>&1; then
        echo "win32: '$*' failed; its log:" >&2
        tail -n 50 "$log" >&2
        exit 1
    fi
}

phase "fresh Wine prefix in .wine-ci"
mkdir -p "$root/build"
: >"$log"
[ -d "$WINEPREFIX" ] && stop_wine  # a server left over from an earlier run of this prefix
rm -rf "$WINEPREFIX"
wine_step wineboot -i
wine_step wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
# Restart as a persistent server so that every test launch finds it warm, then let one
# wineboot start the system services outside ctest's pipes.
stop_wine  # fails harmlessly when the set-up's server has already gone
wine_step wineserver -w
wine_step wineserver -p
wine_step wineboot
# Wine stops its desktop process (explorer) when the last user process exits, and the next
# test's first window then waits about a second for a new one. One idle user process for the
# whole run keeps it up; the null driver shows nothing.
wine notepad </dev/null >>"$log" 2>&1 &
phase_done "Wine prefix"

phase "configure $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
phase_done "configure"

phase "build $build"
cmake --build "$build" -j"$jobs"
phase_done "build"

phase "tests under Wine"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
bash tools/skipped.sh "$build"
phase_done "tests under Wine"
echo "== win32: all done in $((SECONDS - started)) s"
