#!/usr/bin/env bash
# Builds the Debian package from the build folder as `cpack -G DEB` does, then checks what
# dpkg-deb lists and what lintian says about it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/joblynx_*.deb)

info=$(dpkg-deb --info "$deb")
for dep in libqt6widgets6 libqt6printsupport6 libqt6network6 libstdc++6 libc6 qt6-qpa-plugins fonts-liberation; do
  grep -E '^ Depends:' <<<"$info" | grep -qw "$dep" || fail "no dependency on $dep"
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for f in ./usr/bin/joblynx ./usr/bin/qzdata ./usr/lib/joblynx/libqzsby.so ./usr/lib/joblynx/libqzdb3.so \
         ./usr/lib/joblynx/libqzrun_core.so ./usr/lib/joblynx/libqzrun_ui.so \
         ./usr/share/applications/joblynx.desktop ./usr/share/icons/hicolor/48x48/apps/joblynx.png \
         ./usr/share/joblynx/README.md ./usr/share/man/man1/joblynx.1.gz ./usr/share/doc/joblynx/copyright; do
  grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done

verdict=$(lintian --allow-root "$deb" 2>&1 || true)
echo "$verdict"
! grep -q '^E:' <<<"$verdict" || fail "lintian reports errors"
