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
# What the program loads at run time rather than links (dpkg-shlibdeps does not see it) is named
# all the same: the library packages of the files the installed program opens with dlopen.
program=$(mktemp -d)
trap 'rm -rf "$program"' EXIT
dpkg-deb -x "$deb" "$program"
linked=$(readelf -d "$program/usr/bin/muyechan" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
for soname in $(strings "$program/usr/bin/muyechan" | grep -xE 'lib[A-Za-z0-9_-]+\.so\.[0-9]+' | grep -vxF "$linked"); do
  package=$(sed -E 's/^(lib[^.]+)\.so\.([0-9]+)$/\1\2/' <<<"$soname")
  if ! grep -qx "$package" <<<"$names"; then echo "the program loads $soname, but the package does not depend on $package"; exit 1; fi
done
lintian --fail-on error "$deb"
echo "package: $deb ok"
