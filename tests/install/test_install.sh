#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, then what a user of the installed
# library does with it: the consumer project in examples/consumer built once
# through the CMake package and once through pkg-config, the tool and its
# manual page, the libraries' versioned names.
#   test_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
expected=$source_dir/tests/install/consumer_output.txt

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name liborvandel.so -printf '%h\n')

fail() { echo "install: $*" >&2; exit 1; }

# The versioned names, the development links, the name programs load.
# The threaded library's soname is its own.
for library in "liborvandel $ORVANDEL_SOVERSION $ORVANDEL_VERSION" \
               "liborvandel_parallel $ORVANDEL_PARALLEL_SOVERSION $ORVANDEL_PARALLEL_VERSION"; do
  read -r name soversion version <<<"$library"
  [ -L "$libdir/$name.so" ] || fail "$name.so is not a link"
  soname=$(readelf -d "$libdir/$name.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "$name.so.$soversion" ] || fail "$name.so has the soname '$soname'"
  [ -f "$libdir/$name.so.$version" ] || fail "no $name.so.$version"
done
for header in orvandel.h orvandel.hpp orvandel_parallel.h orvandel_compat.h; do
  [ -f "$prefix/include/$header" ] || fail "no include/$header"
done

# The CMake package.
cmake -S "$source_dir/examples/consumer" -B "$scratch/cmake-consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake-consumer" >/dev/null
"$scratch/cmake-consumer/orvandel_consumer" | diff -u "$expected" - || fail "the CMake consumer's output"

# pkg-config, with the prefix found from where the .pc files lie.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion orvandel)" = "$ORVANDEL_VERSION" ] || fail "pkg-config --modversion"
# shellcheck disable=SC2046
c++ -std=c++17 "$source_dir/examples/consumer/consumer.cpp" -o "$scratch/pc-consumer" \
  $(pkg-config --cflags --libs orvandel_parallel) -Wl,-rpath,"$libdir"
"$scratch/pc-consumer" | diff -u "$expected" - || fail "the pkg-config consumer's output"
# shellcheck disable=SC2046
cc "$source_dir/examples/host_example.c" -o "$scratch/c-consumer" $(pkg-config --cflags --libs orvandel) -ldl \
  -DORVANDEL_DEFAULT_LIBRARY="\"$libdir/liborvandel.so\""
"$scratch/c-consumer" >/dev/null || fail "the C host"

# The tool, from the prefix alone, and its manual page.
env -u LD_LIBRARY_PATH "$prefix/bin/orvandel" demo >/dev/null || fail "orvandel demo"
# The version, then the kernels of the installed threaded library.
version_lines=$(env -u LD_LIBRARY_PATH "$prefix/bin/orvandel" --version) || fail "orvandel --version"
[ "$(head -n 1 <<<"$version_lines")" = "orvandel $ORVANDEL_VERSION" ] || fail "orvandel --version"
[[ "$(tail -n +2 <<<"$version_lines")" =~ ^kernels:\ (scalar|sse2|avx2|fma|avx512)$ ]] ||
  fail "orvandel --version names no kernels: $version_lines"
if [ "${ORVANDEL_EXPECT_MAN_PAGE:-1}" = 1 ]; then
  zcat "$prefix/share/man/man1/orvandel.1.gz" | grep -q '^\.SH EXAMPLES' || fail "no manual page"
fi
echo "install: all checks passed"
