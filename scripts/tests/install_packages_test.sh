#!/usr/bin/env bash
# What scripts/setup and `make install` ask the package installer for when
# some packages are missing. The package tools are stand-ins that log their
# calls: nothing is installed, and `make install` builds nothing (cmake is a
# stand-in too).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $1" >&2; exit 1; }

mkdir -p "$work/bin"
# Every package is installed but those in $MISSING.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
pkg="${!#}"
for m in $MISSING; do [ "$m" = "$pkg" ] && exit 1; done
printf 'install ok installed'
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$LOG"
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/usr/bin/env bash
[ "${1:-}" = "-n" ] && shift
"$@"
EOF
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$LOG"
EOF
chmod +x "$work/bin/"*
export LOG="$work/log"

# Runs the command with $1 missing; prints what was asked for and the status.
run() {
  local missing=$1
  shift
  : >"$LOG"
  local status=0
  (cd "$here" && MISSING="$missing" PATH="$work/bin:$PATH" "$@") >"$work/out" 2>&1 || status=$?
  echo "status $status"
  cat "$LOG"
}

installs() { grep '^apt-get install' <<<"$1" || true; }

# name | missing | command | installed (empty: the installer is not run)
check() {
  local name=$1 missing=$2 want=$3
  shift 3
  local got
  got=$(run "$missing" "$@")
  grep -q '^status 0$' <<<"$got" || fail "$name: failed: $(cat "$work/out")"
  local asked
  asked=$(installs "$got")
  if [ -z "$want" ]; then
    [ -z "$asked" ] || fail "$name: ran the installer: $asked"
  else
    [ -n "$asked" ] || fail "$name: never ran the installer"
    [ "${asked##* -q --no-install-recommends }" = "$want" ] || fail "$name: installed '$asked', not '$want'"
  fi
}

check "building lacks a test package" "libgtest-dev nodejs" "" bash scripts/setup --build
check "building lacks one of its own" "libgtest-dev libgtk-4-dev" "libgtk-4-dev" bash scripts/setup --build
check "everything lacks a test package" "libgtest-dev" "libgtest-dev" bash scripts/setup
check "testing lacks the bench's peer browser" "epiphany-browser" "" bash scripts/setup
check "the bench lacks its peer and a test package" "epiphany-browser libgtest-dev" \
  "libgtest-dev epiphany-browser" bash scripts/setup --peers
check "make install lacks a test package" "libgtest-dev weston xvfb" "" \
  make --no-print-directory install DESTDIR="$work/stage"

# make install built what it installs without the tests.
got=$(run "libgtest-dev" make --no-print-directory install DESTDIR="$work/stage")
grep -q '^cmake --preset install$' <<<"$got" || fail "make install configured otherwise: $got"
grep -q '^cmake --build --preset install .*--target velto' <<<"$got" || fail "make install built otherwise: $got"
grep -q '^cmake --install build/install ' <<<"$got" || fail "make install installed another build: $got"

# A wrong option is refused without installing anything.
got=$(run "libgtest-dev" bash scripts/setup --bogus)
grep -q '^status 2$' <<<"$got" || fail "a wrong option: $got"
[ -z "$(installs "$got")" ] || fail "a wrong option ran the installer"
grep -q 'usage: scripts/setup \[--build | --peers\]' "$work/out" || fail "a wrong option shows no usage: $(cat "$work/out")"
echo "install packages: every check passed"
