#!/bin/sh
# Debian's python3 as the asan preset runs it: a process that loads the
# ASan-built library must have the sanitizer's runtime first, and the
# interpreter's own blocks left at exit are no leak of ours. The suppression
# names only the interpreter, so the command-line tool it starts keeps full
# leak detection.
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(gcc -print-file-name=libasan.so)
LD_PRELOAD="$runtime${LD_PRELOAD:+:$LD_PRELOAD}" \
LSAN_OPTIONS="suppressions=$here/asan-python.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  exec /usr/bin/python3 "$@"
