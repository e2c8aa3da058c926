#!/usr/bin/env bash
# scripts/check on a small tree: clean, it passes; each planted violation
# (a file clang-format would change, an include against the libraries'
# direction, SQL in the desktop) fails it and names the file.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

clean_tree() {
  rm -rf "$WORK/tree"
  mkdir -p "$WORK/tree/src/core" "$WORK/tree/src/cloud" "$WORK/tree/src/desktop/views"
  cp "$SRC/.clang-format" "$WORK/tree/"
  printf '#include "cloud/ids.h"\n#include "core/db.h"\n\nint Answer() { return 42; }\n' >"$WORK/tree/src/core/a.cpp"
  printf '#include "cloud/request.h"\n\nint Other() { return 1; }\n' >"$WORK/tree/src/cloud/b.cpp"
  printf '#include "core/pagequeries.h"\n\nconst char* Caption() { return "Select a person"; }\n' \
    >"$WORK/tree/src/desktop/views/c.cpp"
}

clean_tree
out="$("$SRC/scripts/check" "$WORK/tree" 2>&1)" || { echo "FAIL: the clean tree was refused: $out"; exit 1; }

failures=0
# name | file | text appended | what the message must name
while IFS='|' read -r name file text expect; do
  clean_tree
  printf '%b' "$text" >>"$WORK/tree/$file"
  if out="$("$SRC/scripts/check" "$WORK/tree" 2>&1)"; then
    echo "FAIL: $name: passed"; failures=$((failures + 1))
  elif [[ "$out" != *"$file"*"$expect"* ]]; then
    echo "FAIL: $name: the message does not name $file and \"$expect\": $out"; failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done <<'CASES'
unformatted|src/core/a.cpp|int  Badly(){return 1;}\n|not formatted
core includes desktop|src/core/a.cpp|#include "desktop/views/c.h"\n|core must not include desktop
core includes sync|src/core/a.cpp|#include "sync/cloudsynch.h"\n|core must not include sync
core includes reports|src/core/a.cpp|#include "reports/report.h"\n|core must not include reports
cloud includes core|src/cloud/b.cpp|#include "core/db.h"\n|cloud must not include core
select in the desktop|src/desktop/views/c.cpp|const char* Q() { return "SELECT Id FROM Persons"; }\n|SQL in the desktop
update in the desktop|src/desktop/views/c.cpp|const char* U() { return "UPDATE Persons SET Name = ?"; }\n|SQL in the desktop
delete in the desktop|src/desktop/views/c.cpp|const char* D() { return "DELETE FROM Persons"; }\n|SQL in the desktop
CASES
exit $((failures > 0))
