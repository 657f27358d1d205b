#!/usr/bin/env bash
# Runs inside xvfb-run: the installed program with --data shows its frame working in that
# folder; started from the menu it works in the remembered folder, and with none remembered it
# asks before opening anything.
set -euo pipefail
prefix=$1
data=$2
shots=$3
fail() { echo "installed_program: $*" >&2; exit 1; }

# Waits until the process shows a window titled JOBLYNX at least min pixels wide; the About
# window and the offer of a data folder are smaller than the frame.
shown() {
  local min=$1
  for _ in $(seq 100); do
    if xwininfo -root -tree | awk -v min="$min" '/"JOBLYNX": \(/ { split($(NF-1), s, "x"); if (s[1] + 0 >= min) found = 1 } END { exit !found }'; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

run() {
  local name=$1 min=$2 expected=$3
  shift 3
  (cd / && exec "$prefix/bin/joblynx" "$@") &
  local pid=$!
  shown "$min" || { kill "$pid"; fail "$name: no window"; }
  import -window root "$shots/installed_$name.png"
  local cwd
  cwd=$(readlink "/proc/$pid/cwd")
  grep -qF "$prefix/lib/joblynx/libqzrun_ui.so" "/proc/$pid/maps" || { kill "$pid"; fail "$name: libraries not from the tree"; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ "$cwd" = "$expected" ] || fail "$name: works in $cwd, not $expected"
}

ini=$XDG_CONFIG_HOME/JOBLYNX/JOBLYNX.INI
run data_option 600 "$data" --data "$data"
run menu_first_start 400 / --from-menu
[ ! -e "$HOME/JOBLYNX" ] || fail "the folder was created before the user said so"
mkdir -p "$(dirname "$ini")"
printf '[Data]\nFolder=%s\n' "$data" >>"$ini"
run menu_remembered 600 "$data" --from-menu
