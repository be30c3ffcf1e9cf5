#!/usr/bin/env bash
# The run command in a fresh copy of the source tree (the files git knows, as a clone has them): it
# shows the configure step as it runs and builds the program and its icons, never a test, benchmark or
# fuzz target nor the relay. Read from the build's own list of steps (a dry run), not from a time.
set -euo pipefail
quelle=$1
if ! git -C "$quelle" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "the source tree is no git checkout: nothing to copy as a clone would have it"
  exit 77
fi
ordner=$(mktemp -d "${TMPDIR:-/tmp}/vyn-starten-ziele-XXXXXX")
trap 'rm -rf "$ordner"' EXIT
mkdir "$ordner/klon"
git -C "$quelle" ls-files -z -co --exclude-standard |
  (cd "$quelle" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$ordner/klon"

env -u LANGUAGE -u LC_MESSAGES VYN_STARTEN_TROCKEN=1 VYN_BAU_JOBS=1 LC_ALL=C.UTF-8 "$ordner/klon/scripts/starten" >"$ordner/ausgabe" 2>&1 || {
  cat "$ordner/ausgabe"
  echo "FEHLER: scripts/starten endete mit einem Fehler"
  exit 1
}
fehler=0
pruefen() {  # pruefen <what> <command...>
  local was=$1
  shift
  if "$@"; then echo "ok: $was"; else echo "FEHLER: $was"; fehler=1; fi
}
schritte=$(grep -E '^\[[0-9]+/[0-9]+\] ' "$ordner/ausgabe" || true)
pruefen "the first line says what happens and roughly how long, in the terminal's language" \
  grep -q '^VYN Remote: first start .*minutes' "$ordner/ausgabe"
pruefen "the configure step's lines are shown" grep -q -- '-- Build files have been written' "$ordner/ausgabe"
pruefen "the program is linked" grep -q 'Linking CXX executable src/fenster/vyn-remote$' <<<"$schritte"
pruefen "its icons are rendered" grep -q 'Rendering the program icon' <<<"$schritte"
pruefen "no test, benchmark, fuzz target or relay is built" \
  bash -c '! grep -E "tests/|bench/|fuzz/|vyn-relais|_test|_bench" <<<"$1"' _ "$schritte"
anzahl=$(grep -c . <<<"$schritte" || true)
echo "steps of the run command's build: $anzahl"
if ((fehler)); then
  cat "$ordner/ausgabe"
  exit 1
fi
echo "1 passed, 0 failed"
