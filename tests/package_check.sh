#!/usr/bin/env bash
# Builds the Debian package from the build folder and has lintian look at it: no errors.
set -euo pipefail
build=$1
cd "$build"
rm -f muyechan_*.deb
cpack -G DEB >/dev/null
deb=$(ls muyechan_*.deb)
# Nothing the tests need may be pulled in by the program.
names=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | awk '{print $1}')
for tool in jackd2 pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber sox xvfb xauth lintian; do
  if grep -qx "$tool" <<<"$names"; then echo "the package depends on $tool"; exit 1; fi
done
lintian --fail-on error "$deb"
echo "package: $deb ok"
