# Debian packages each job needs; sourced by the job scripts.
# shellcheck disable=SC2034
BUILD_PACKAGES=(g++ cmake ninja-build libcli11-dev libcsv-dev zlib1g-dev)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" googletest libgtest-dev binutils libbenchmark-dev
  python3-numpy python3-scipy python3-pytest python3-pandas
  python3-dask python3-distributed python3-zarr
  python3-sklearn libmpfr-dev)
# The pictures of orvandel.plot and of the documents.
TEST_PACKAGES+=(python3-matplotlib)
# Installing: pkg-config for the consumers, dpkg-dev (dpkg-shlibdeps) for the
# Debian package's dependencies, help2man for the tool's manual page, and
# setuptools, build and venv for the Python package's wheel.
TEST_PACKAGES+=(pkg-config dpkg-dev help2man python3-setuptools python3-build python3-venv)
# The R package: R with its headers and tools, testthat, cluster, jsonlite, bit64 and dbscan for the tests.
R_PACKAGES=(r-base-core r-base-dev r-cran-testthat r-cran-cluster r-cran-jsonlite r-cran-bit64 r-cran-dbscan)
TEST_PACKAGES+=("${R_PACKAGES[@]}")
BENCH_PACKAGES=("${BUILD_PACKAGES[@]}" libbenchmark-dev)
# The Windows DLL: MinGW-w64 cross compiler, and Wine (32-bit) for its tests.
TEST_PACKAGES+=(g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386)
# Sanitizers (gcc's come with g++), libFuzzer, llvm-symbolizer and valgrind.
RELIABILITY_PACKAGES=("${TEST_PACKAGES[@]}" clang libclang-rt-14-dev llvm valgrind)
