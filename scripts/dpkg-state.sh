# What dpkg knows of a package, for scripts that install one for real.
# Sourced; needs dpkg-query.

# The state word of the package's status ("install ok installed" gives
# installed, what `dpkg -r` leaves gives config-files), not-installed for a
# package dpkg does not know.
dpkg_state() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || status=
  status=${status##* }
  echo "${status:-not-installed}"
}

# Whether files of the package are on the machine: every state but
# not-installed and config-files, for which `dpkg -s` succeeds all the same.
dpkg_has_files() {
  case "$(dpkg_state "$1")" in
    not-installed | config-files) return 1 ;;
    *) return 0 ;;
  esac
}
