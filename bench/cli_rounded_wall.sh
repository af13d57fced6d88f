#!/usr/bin/env bash
# Wall-clock time and peak memory of `orvandel gdm --scale metric --rounded`
# on 20,000 real-valued rows (m = 8, a 3.2 GB matrix) through the tool, on
# all cores: to an npy file (new, and over an old one), to a pipe, with
# standard error on a terminal, and the condensed pairs; and, for the disk's
# own share, dd writing as many bytes past the page cache with an fsync.
# A measurement, not a test: the figures depend on the machine and on what
# else loads its disk.
#
#   bash bench/cli_rounded_wall.sh [TOOL] [SCRATCH]
#
# TOOL defaults to build/release/hosts/cli/orvandel, SCRATCH (which needs
# some 8 GB free) to a new folder under /tmp.
set -euo pipefail

tool=$(realpath "${1:-build/release/hosts/cli/orvandel}")
scratch=${2:-$(mktemp -d /tmp/orvandel-cli-wall.XXXXXX)}
mkdir -p "$scratch"
cd "$scratch"
trap 'rm -f out.npy c.npy dd.bin' EXIT

if [[ ! -f data.csv ]]; then
  /usr/bin/python3 -c '
import numpy as np
rng = np.random.default_rng(1)
np.savetxt("data.csv", rng.normal(size=(20000, 8)) * 3 + 1, delimiter=",", fmt="%.17g")'
fi

measure() {  # LABEL COMMAND...: the wall time and peak resident set of COMMAND
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, peak %M KiB" "$@"
}

run=("$tool" gdm --scale metric --rounded)
rm -f out.npy
measure "npy file, new" "${run[@]}" -o out.npy data.csv
measure "npy file, over the old one" "${run[@]}" -o out.npy data.csv
rm -f out.npy
measure "npy to a pipe (cat > /dev/null)" bash -c '"$@" -o - --format npy data.csv | cat > /dev/null' _ "${run[@]}"
# script(1) gives standard error a terminal, as a user at a prompt has it.
script -qec "/usr/bin/time -f 'npy file, stderr a terminal: %e s wall, peak %M KiB' ${run[*]} -o out.npy data.csv" /dev/null |
  tr '\r' '\n' | grep 'wall'
rm -f out.npy
measure "condensed npy file" "${run[@]}" --condensed -o c.npy data.csv
rm -f c.npy
measure "condensed npy to a pipe" bash -c '"$@" --condensed -o - --format npy data.csv | cat > /dev/null' _ "${run[@]}"
script -qec "/usr/bin/time -f 'condensed npy file, stderr a terminal: %e s wall, peak %M KiB' ${run[*]} --condensed -o c.npy data.csv" /dev/null |
  tr '\r' '\n' | grep 'wall'
rm -f c.npy
measure "the disk alone: dd 3.2 GB, direct, fsync" dd if=/dev/zero of=dd.bin bs=64M count=48 oflag=direct conv=fsync status=none
