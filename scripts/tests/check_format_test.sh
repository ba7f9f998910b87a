#!/usr/bin/env bash
# check-format passes a change whose lines keep the layout, fails one that
# breaks it, and looks only at the lines the change touches; it fails a
# commit subject over 72 characters the change adds, and a product file over
# a thousand lines; its base is the commit .ci/format-base names.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q
git config user.email test@example.invalid
git config user.name test
mkdir scripts .ci
cp "$here/scripts/check-format" scripts/
cp "$here/.clang-format" .
# A badly laid out line and a long subject before the change are not the change's to mend.
printf 'int   old_style ( ) { return 1; }\n' > old.cpp
git add . && git commit -q -m "base: a subject far longer than the seventy-two characters a subject may have"
base=$(git rev-parse HEAD)

fail() { echo "FAIL: $1" >&2; exit 1; }
commit() { git add -A && git commit -q -m "$1"; }

printf 'int kept() { return 2; }\n' > kept.cpp
commit "pkg: a kept line"
scripts/check-format "$base" >/dev/null || fail "a well laid out change was refused"

rc=0; scripts/check-format >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "no base at all gave status $rc, not an error"
echo "$base" > .ci/format-base
commit "ci: the base is named"
scripts/check-format >/dev/null || fail "the named base was not the default"

printf 'int   broken ( ) {return 3;}\n' > broken.cpp
commit "pkg: a broken line"
rc=0; scripts/check-format "$base" >out.txt 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "a change that breaks the layout gave status $rc"
grep -q 'broken.cpp' out.txt || fail "the report does not name the file"
grep -q 'old.cpp' out.txt && fail "lines outside the change were reported"
git rm -q broken.cpp && commit "pkg: the broken line goes"

printf 'int next() { return 4; }\n' > next.cpp
commit "pkg: a subject that goes on past the seventy-two characters a log line may show"
rc=0; scripts/check-format "$base" >out.txt 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "a long subject gave status $rc"
grep -q 'seventy-two characters a log line' out.txt || fail "the report does not name the long subject"
grep -q 'a subject far longer' out.txt && fail "a subject before the change was reported"
base=$(git rev-parse HEAD)

mkdir -p pkg/src pkg/tests
for i in $(seq 1 1001); do echo "int v$i = $i;"; done > pkg/tests/long_test.cpp
commit "pkg: a long test file"
scripts/check-format "$base" >/dev/null || fail "a long test file was refused"
cp pkg/tests/long_test.cpp pkg/src/long.cpp
commit "pkg: a long product file"
rc=0; scripts/check-format "$base" >out.txt 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "a product file over a thousand lines gave status $rc"
grep -q 'pkg/src/long.cpp: 1001 lines' out.txt || fail "the report does not name the long file"

rc=0; scripts/check-format not-a-commit >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "a bad base gave status $rc, not an error"
echo "check-format: 7 cases passed"
