# Sourced by the tools that set up a machine: the Debian packages of tools/packages, checked
# and installed by one step that .ci/run uses too.

# The status a tool exits with when packages it needs are missing and it is not root.
readonly missing_packages_status=3

# The packages of the list, without its comments and blank lines.
listed_packages() {  # list
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$1"
}

# The listed packages that dpkg does not hold installed, one a line.
missing_packages() {  # list
  local -a wanted
  mapfile -t wanted < <(listed_packages "$1")
  [ ${#wanted[@]} -gt 0 ] || return 0
  # a package dpkg has never heard of is missing too: dpkg-query names it on standard error
  # and leaves it out of what it prints
  comm -23 <(printf '%s\n' "${wanted[@]}" | sort -u) \
    <(dpkg-query -W -f='${Package}\t${db:Status-Status}\n' "${wanted[@]}" 2> /dev/null |
      awk -F '\t' '$2 == "installed" { print $1 }' | sort -u)
}

# The one install step, as root.
install_packages() {  # package...
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@"
}

# Every package of the list installed, or the tool ends: as root the missing ones are
# installed (and checked again); otherwise the line to run is printed on standard error
# and the tool exits with missing_packages_status.
ensure_packages() {  # tool list
  local tool=$1 list=$2
  local -a missing
  mapfile -t missing < <(missing_packages "$list")
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    {
      echo "$tool: missing Debian packages: ${missing[*]}; as root, run:"
      echo "  apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit $missing_packages_status
  fi
  echo "$tool: installing the missing Debian packages: ${missing[*]}"
  install_packages "${missing[@]}" || { echo "$tool: apt-get failed" >&2; exit 1; }
  mapfile -t missing < <(missing_packages "$list")
  [ ${#missing[@]} -eq 0 ] || { echo "$tool: still missing after apt-get: ${missing[*]}" >&2; exit 1; }
}
