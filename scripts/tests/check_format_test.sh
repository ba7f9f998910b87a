#!/usr/bin/env bash
# check-format passes a change whose lines keep the layout, fails one that
# breaks it, and looks only at the lines the change touches.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q
git config user.email test@example.invalid
git config user.name test
mkdir scripts
cp "$here/scripts/check-format" scripts/
cp "$here/.clang-format" .
# A badly laid out line before the change is not the change's to mend.
printf 'int   old_style ( ) { return 1; }\n' > old.cpp
git add . && git commit -q -m base
base=$(git rev-parse HEAD)

fail() { echo "FAIL: $1" >&2; exit 1; }

printf 'int kept() { return 2; }\n' > kept.cpp
git add . && git commit -q -m kept
scripts/check-format "$base" >/dev/null || fail "a well laid out change was refused"

printf 'int   broken ( ) {return 3;}\n' > broken.cpp
git add . && git commit -q -m broken
rc=0; scripts/check-format "$base" >out.txt 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "a change that breaks the layout gave status $rc"
grep -q 'broken.cpp' out.txt || fail "the report does not name the file"
grep -q 'old.cpp' out.txt && fail "lines outside the change were reported"

rc=0; scripts/check-format not-a-commit >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "a bad base gave status $rc, not an error"
echo "check-format: 3 cases passed"
