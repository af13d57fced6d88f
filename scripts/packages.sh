# Debian packages each job needs; sourced by the job scripts.
# shellcheck disable=SC2034
BUILD_PACKAGES=(g++ cmake ninja-build)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" googletest libgtest-dev binutils)
# Sanitizers (gcc's come with g++), libFuzzer, llvm-symbolizer and valgrind.
RELIABILITY_PACKAGES=("${TEST_PACKAGES[@]}" clang libclang-rt-14-dev llvm valgrind)
