#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere and runs both installed
# commands there, from outside the build: the tree must hold everything and find its own
# libraries and help text wherever it lies.
set -euo pipefail
build=$1
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "installed_tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
prefix=$work/moved
cd "$work"

for f in bin/joblynx bin/qzdata \
         lib/joblynx/libqzrun_core.so lib/joblynx/libqzrun_ui.so \
         lib/joblynx/libqzsby.so lib/joblynx/libqzdb3.so \
         share/applications/joblynx.desktop share/joblynx/README.md \
         share/man/man1/joblynx.1.gz share/man/man1/qzdata.1.gz \
         share/doc/joblynx/copyright share/doc/joblynx/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/joblynx.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
done
cmp -s "$prefix/share/joblynx/README.md" "$here/../../README.md" || fail "the help text is not the README"

desktop-file-validate "$prefix/share/applications/joblynx.desktop"
grep -qx 'Categories=Office;' "$prefix/share/applications/joblynx.desktop" || fail "not in Office"

# Manual pages format without a warning (lintian checks them the same way).
for page in joblynx qzdata; do
  said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$said" ] || fail "man page $page: $said"
done

# Each binary finds the tree's own libraries, none from the build.
for f in "$prefix"/bin/* "$prefix"/lib/joblynx/*.so; do
  ! readelf -d "$f" | grep -F "$build" || fail "$f refers to the build"
  ldd "$f" | grep -q 'not found' && fail "$f: $(ldd "$f" | grep 'not found')"
done
for lib in libqzsby.so libqzdb3.so libqzrun_ui.so; do
  loaded=$(realpath "$(ldd "$prefix/bin/joblynx" | awk -v lib="$lib" '$1 == lib { print $3 }')")
  [ "$loaded" = "$prefix/lib/joblynx/$lib" ] || fail "joblynx loads $lib from ${loaded:-nowhere}"
done

# The data tool on a data folder named with --data.
data=$work/data
mkdir "$data"
"$prefix/bin/qzdata" --data "$data" seed . --customers 40 >/dev/null
"$prefix/bin/qzdata" --data "$data" check CUSTOMER
"$prefix/bin/qzdata" --data "$data/missing" check CUSTOMER 2>/dev/null && fail "a missing data folder was accepted"

# The program on a real X server, with a home and settings of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" bash "$here/installed_program.sh" "$prefix" "$data" "$shots"
