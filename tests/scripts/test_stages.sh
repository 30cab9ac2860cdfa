#!/usr/bin/env bash
# scripts/test on a copy of itself beside stage scripts that do nothing but
# say they ran: the stages run in the order given, an unknown name and a
# stage script without its run bit fail before any stage runs.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$script" "$work/scripts/test"
for stage in lint test-windows test-fuzz-smoke; do
  printf '#!/usr/bin/env bash\necho ran %s\n' "$stage" >"$work/scripts/$stage"
  chmod +x "$work/scripts/$stage"
done
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

out=$("$work/scripts/test" fuzz lint 2>&1) || fail "two stages: $out"
[[ $out == $'== fuzz\nran test-fuzz-smoke\n== lint\nran lint' ]] || fail "two stages: $out"

status=0
out=$("$work/scripts/test" lint nosuch 2>&1) || status=$?
[[ $status -eq 2 && $out == *"no stage named 'nosuch'"* && $out != *"ran lint"* ]] ||
  fail "unknown stage ($status): $out"

chmod -x "$work/scripts/test-windows"
status=0
out=$("$work/scripts/test" lint windows 2>&1) || status=$?
[[ $status -eq 1 && $out == *"scripts/test-windows is missing or not executable"* &&
  $out != *"ran lint"* ]] || fail "stage script without its run bit ($status): $out"
echo "scripts/test stages: passed"
