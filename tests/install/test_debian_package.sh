#!/usr/bin/env bash
# The Debian package of a build: made by CPack, its name, dependencies and
# files checked, unpacked into a scratch root, and used from there: the tool
# runs its demo and the consumer in examples/consumer builds against it
# through the CMake package and through pkg-config.
#   test_debian_package.sh SOURCE_DIR BUILD_DIR
# scripts/test-debian-package.sh installs and removes it for real.
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "debian package: $*" >&2; exit 1; }

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB >/dev/null) || fail "cpack"
architecture=$(dpkg --print-architecture)
deb=$scratch/orvandel_${ORVANDEL_VERSION}_${architecture}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") (made: $(cd "$scratch" && ls -- *.deb 2>/dev/null))"

depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for needed in libc6 libstdc++6 libgcc-s1 libcsv3 zlib1g; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/orvandel usr/include/orvandel.h usr/include/orvandel.hpp \
            usr/include/orvandel_parallel.h usr/include/orvandel_compat.h \
            usr/share/man/man1/orvandel.1.gz \
            "lib/liborvandel.so.$ORVANDEL_VERSION" "lib/liborvandel_parallel.so.$ORVANDEL_PARALLEL_VERSION" \
            lib/cmake/orvandel/orvandelConfig.cmake lib/pkgconfig/orvandel.pc; do
  grep -q -- "$file\$" <<<"$contents" || fail "no $file in the package"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -q ldconfig || fail "no ldconfig on install"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
env -u LD_LIBRARY_PATH "$root/usr/bin/orvandel" demo >/dev/null || fail "orvandel demo from the package"
expected=$source_dir/tests/install/consumer_output.txt
cmake -S "$source_dir/examples/consumer" -B "$scratch/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/orvandel_consumer" | diff -u "$expected" - || fail "the CMake consumer's output"
libdir=$(find "$root" -name liborvandel.so -printf '%h\n')
# shellcheck disable=SC2046
c++ -std=c++17 "$source_dir/examples/consumer/consumer.cpp" -o "$scratch/pc-consumer" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs orvandel_parallel) -Wl,-rpath,"$libdir"
"$scratch/pc-consumer" | diff -u "$expected" - || fail "the pkg-config consumer's output"
echo "debian package: $(basename "$deb") checked (Depends: $depends)"
