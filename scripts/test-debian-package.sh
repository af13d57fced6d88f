#!/usr/bin/env bash
# The Debian package installed for real (as root, on a machine of its own
# such as CI's): `apt install ./orvandel_<version>_<arch>.deb`, the tool's
# demo and the consumer project against /usr, then `apt purge`, after which
# none of the package's files may be left. Needs the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dpkg-state.sh
root=$PWD
version=$(head -n 1 VERSION)
out=$root/build/package
rm -rf "$out"
mkdir -p "$out"
(cd "$out" && cpack --config "$root/build/release/CPackConfig.cmake" -G DEB >/dev/null)
deb=$out/orvandel_${version}_$(dpkg --print-architecture).deb
# A package removed with its configuration files left (dpkg -r) is no
# obstacle: apt installs over it, and the purge at the end clears it.
if dpkg_has_files orvandel; then
  echo "Debian package: orvandel is installed already (dpkg state $(dpkg_state orvandel)); remove it first" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb" >"$out/install.log" 2>&1
trap 'apt-get purge -y orvandel >>"$out/install.log" 2>&1 || true' EXIT
files=$(dpkg -L orvandel)

orvandel demo >/dev/null
[ "$(orvandel --version | head -n 1)" = "orvandel $version" ]
orvandel --version | grep -Eqx 'kernels: (scalar|sse2|avx2|fma|avx512)'
man -w orvandel >/dev/null 2>&1 || [ -f /usr/share/man/man1/orvandel.1.gz ]
cmake -S examples/consumer -B "$out/consumer" -G Ninja >/dev/null
cmake --build "$out/consumer" >/dev/null
"$out/consumer/orvandel_consumer" | diff -u tests/install/consumer_output.txt -
# shellcheck disable=SC2046
c++ -std=c++17 examples/consumer/consumer.cpp -o "$out/pc-consumer" $(pkg-config --cflags --libs orvandel_parallel)
"$out/pc-consumer" | diff -u tests/install/consumer_output.txt -

apt-get purge -y orvandel >>"$out/install.log" 2>&1
trap - EXIT
left=$(while read -r file; do if [ -f "$file" ] || [ -L "$file" ]; then echo "$file"; fi; done <<<"$files")
[ -z "$left" ] || { echo "Debian package: files left after removal: $left" >&2; exit 1; }
if ldconfig -p | grep -q liborvandel; then
  echo "Debian package: ldconfig still lists liborvandel" >&2
  exit 1
fi
if [ "$(dpkg_state orvandel)" != not-installed ]; then
  echo "Debian package: dpkg still knows orvandel (state $(dpkg_state orvandel))" >&2
  exit 1
fi
echo "Debian package: $(basename "$deb") installed, used and removed"
