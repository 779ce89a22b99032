# What run.sh and test.sh share: the jobs a build may run at once and the Debian packages it needs.
# Sourced, not run.
#   NORVANE_JOBS     how many compilers a build runs at once (default: one per core); the tests run
#                    at once are counted in multiples of it
#   NORVANE_APT_GET  the package command to call instead of apt-get (run through sudo when not root)

jobs=${NORVANE_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): NORVANE_JOBS must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi

# How long to wait for another program that holds the package manager (an unattended upgrade,
# another install) before the packages count as not installable.
apt_lock_seconds=300

apt_get() {  # <apt-get arguments...>
  if [ -n "${NORVANE_APT_GET:-}" ]; then
    $NORVANE_APT_GET "$@"
    return
  fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

# install_packages <packages...>: installs those dpkg does not report installed; fails when they
# cannot be installed.
install_packages() {
  local missing=() p
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]}"
  local lock=(-o "DPkg::Lock::Timeout=$apt_lock_seconds") errors
  errors=$(mktemp)
  # apt-get waits for the packages' lock itself, but not for the package lists' lock: their
  # update is tried again while another program holds them, up to the same bound.
  local deadline=$((SECONDS + apt_lock_seconds)) updated=0
  while true; do
    if apt_get "${lock[@]}" update 2>"$errors"; then updated=1; break; fi
    cat "$errors" >&2
    grep -q "Could not get lock" "$errors" && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 5
  done
  rm -f "$errors"
  [ "$updated" -eq 1 ] && apt_get "${lock[@]}" install -y "${missing[@]}"
}
