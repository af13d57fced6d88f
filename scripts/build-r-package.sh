#!/usr/bin/env bash
# Builds the R package's source tarball, build/r/orvandel_VERSION.tar.gz:
# hosts/r (whose src/Makevars compiles the library's sources, see there) with
# a copy of the library's sources and headers in src/library, so that the
# tarball stands alone. The version of hosts/r/DESCRIPTION must be that of
# VERSION.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(head -n 1 VERSION)
out=$root/build/r
stage=$out/stage/orvandel

grep -qx "Version: $version" hosts/r/DESCRIPTION ||
  { echo "build-r-package.sh: hosts/r/DESCRIPTION's Version is not $version (VERSION)" >&2; exit 1; }

rm -rf "$out/stage"
mkdir -p "$stage"
cp -R hosts/r/. "$stage/"
(cd "$stage" && ./cleanup)
# The cases and message texts that every host shares, for the tests.
cp -R tests/contract "$stage/tests/contract"
# The library's headers and the sources that src/Makevars takes: every file
# of src/ but the Windows entry point and the build files.
mkdir -p "$stage/src/library"
cp -R include "$stage/src/library/include"
(cd src && find . -type f \( -name '*.cpp' -o -name '*.h' \) ! -name dll_entry.cpp -print) |
  while IFS= read -r file; do
    mkdir -p "$stage/src/library/src/$(dirname "$file")"
    cp "src/$file" "$stage/src/library/src/$file"
  done

cd "$out"
rm -f "orvandel_$version.tar.gz"
R CMD build --no-manual "$stage" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
echo "$out/orvandel_$version.tar.gz"
