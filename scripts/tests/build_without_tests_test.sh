#!/usr/bin/env bash
# A configure with BUILD_TESTING=OFF needs neither GoogleTest nor Google
# Benchmark (both hidden from CMake here) and plans the browser without any
# test, benchmark or fuzz target and without a link to either library.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $1" >&2; exit 1; }

if ! cmake -S "$here" -B "$work" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.txt" 2>&1; then
  cat "$work/configure.txt" >&2
  fail "the configure without tests needs a test package"
fi
targets=$(ninja -C "$work" -t targets all)
for wanted in platform-shell/velto zub-piece-webview/web-process-extension/zub-request-filter.so; do
  grep -q "^$wanted:" <<<"$targets" || fail "no target $wanted"
done
unwanted=$(grep -oE '^[^:]*(-tests|/bench-[^:/]*|/fuzz-[^:/]*|-testing[^:/]*\.a)(:|$)' <<<"$targets" || true)
[ -z "$unwanted" ] || fail "test targets are still made: $(echo $unwanted)"
linked=$(grep -oE '[^ ]*lib(gtest|gmock|benchmark)[^ ]*' "$work/build.ninja" | sort -u || true)
[ -z "$linked" ] || fail "the build still links: $linked"
# The plan for the program holds together (nothing built).
ninja -C "$work" -n velto >/dev/null || fail "the program's build plan is broken"
echo "build without tests: 4 checks passed"
