#!/usr/bin/env bash
# Builds the R package's source tarball, build/r/orvandel_VERSION.tar.gz:
# hosts/r plus the library's own sources and headers, the version from VERSION,
# and a Makevars derived from CMake's model of liborvandel (same files, same
# flags, see scripts/r-package-makevars.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(head -n 1 VERSION)
out=$root/build/r
model=$out/cmake-model
stage=$out/stage/orvandel

# CMake's model of the library alone: a configure, no build.
rm -rf "$model" "$out/stage"
mkdir -p "$model/.cmake/api/v1/query" "$stage"
touch "$model/.cmake/api/v1/query/codemodel-v2"
cmake -S "$root" -B "$model" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANDEL_BUILD_TESTS=OFF -DORVANDEL_BUILD_EXAMPLES=OFF -DORVANDEL_BUILD_HOSTS=OFF \
  -DORVANDEL_BUILD_BENCH=OFF -DORVANDEL_BUILD_FUZZERS=OFF >"$model/configure.log" ||
  { cat "$model/configure.log" >&2; exit 1; }

cp -R hosts/r/. "$stage/"
# The cases and message texts that every host shares, for the tests.
cp -R tests/contract "$stage/tests/contract"
mkdir -p "$stage/src/library"
cmake -DREPLY_DIR="$model/.cmake/api/v1/reply" -DSOURCE_DIR="$root" \
  -DMAKEVARS="$stage/src/Makevars.in" -DMANIFEST="$model/manifest.txt" \
  -P scripts/r-package-makevars.cmake

# Every C++ file under src/ is a source of the package or named by a
# CMakeLists.txt there (the threaded library, the Windows entry point): a file
# that no build knows of stops the build here.
sources=()
includes=()
in_includes=0
while IFS= read -r line; do
  if [ "$line" = includes ]; then in_includes=1
  elif [ $in_includes -eq 0 ]; then sources+=("$line")
  else includes+=("$line"); fi
done <"$model/manifest.txt"
unknown=()
while IFS= read -r file; do
  base=$(basename "$file")
  if ! printf '%s\n' "${sources[@]}" | grep -qxF "$file" &&
     ! grep -rqwF --include=CMakeLists.txt "$base" src; then
    unknown+=("$file")
  fi
done < <(find src -name '*.cpp' | sort)
if [ ${#unknown[@]} -gt 0 ]; then
  echo "build-r-package.sh: in no CMake target: ${unknown[*]} (add them to src/CMakeLists.txt)" >&2
  exit 1
fi

for file in "${sources[@]}"; do
  mkdir -p "$stage/src/library/$(dirname "$file")"
  cp "$file" "$stage/src/library/$file"
done
for dir in "${includes[@]}"; do
  while IFS= read -r header; do
    mkdir -p "$stage/src/library/$(dirname "$header")"
    cp "$header" "$stage/src/library/$header"
  done < <(find "$dir" -name '*.h' -o -name '*.hpp')
done

sed -i "s/^Version: .*/Version: $version/" "$stage/DESCRIPTION"
grep -qx "Version: $version" "$stage/DESCRIPTION" ||
  { echo "build-r-package.sh: no Version field in hosts/r/DESCRIPTION" >&2; exit 1; }

cd "$out"
rm -f "orvandel_$version.tar.gz"
R CMD build --no-manual "$stage" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
echo "$out/orvandel_$version.tar.gz"
