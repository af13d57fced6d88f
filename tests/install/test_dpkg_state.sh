#!/usr/bin/env bash
# scripts/dpkg-state.sh on the statuses dpkg reports, through a dpkg-query
# of its own: which states hold a package's files, so that a package
# removed with its configuration files left does not stop the real install
# test (scripts/test-debian-package.sh), while one installed does.
#   test_dpkg_state.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/dpkg-query" <<'FAKE'
#!/bin/sh
# -W -f='${Status}' NAME, as dpkg-query answers it: the status, or an error
# for a package it does not know.
[ "$FAKE_STATUS" = unknown ] && { echo "dpkg-query: no packages found matching $3" >&2; exit 1; }
printf '%s' "$FAKE_STATUS"
FAKE
chmod +x "$scratch/dpkg-query"
PATH=$scratch:$PATH
source "$source_dir/scripts/dpkg-state.sh"

failures=0
# status reported | state | files on the machine
while IFS='|' read -r status state files; do
  got_state=$(FAKE_STATUS=$status dpkg_state orvandel)
  if FAKE_STATUS=$status dpkg_has_files orvandel; then got_files=yes; else got_files=no; fi
  if [ "$got_state" != "$state" ] || [ "$got_files" != "$files" ]; then
    echo "dpkg state: \"$status\" gave $got_state, files $got_files (want $state, $files)" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
install ok installed|installed|yes
hold ok installed|installed|yes
deinstall ok config-files|config-files|no
purge ok config-files|config-files|no
unknown ok not-installed|not-installed|no
unknown|not-installed|no
install reinstreq half-installed|half-installed|yes
install ok unpacked|unpacked|yes
install ok half-configured|half-configured|yes
install ok triggers-pending|triggers-pending|yes
CASES
[ "$failures" -eq 0 ]
