# shellcheck shell=bash
# Sourced by the test command: makes sure every tool the tests need is
# there, installing Debian's packages when they are missing and we may, and
# failing with the names of those it could not install.
missing_tools() {
  local need=() kind what package
  # One package a line, in the list that the configure reads too.
  while read -r kind what package _; do
    case $kind in
      program) command -v "$what" >/dev/null || need+=("$package") ;;
      file) [ -e "$what" ] || need+=("$package") ;;
      pattern) compgen -G "$what" >/dev/null || need+=("$package") ;;
    esac
  done < cmake/test_packages.list
  echo "${need[*]}"
}

missing=$(missing_tools)
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing $missing..."
    case " $missing " in
      *:i386*) dpkg --add-architecture i386 ;;
    esac
    # Word splitting wanted: one package a word. A failed install shows in
    # the check that follows.
    # shellcheck disable=SC2086
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null; } || true
    missing=$(missing_tools)
    if [ -n "$missing" ]; then
      echo "Could not install these Debian packages: $missing" >&2
      exit 1
    fi
  else
    echo "Missing: $missing. Install these Debian packages (as root: apt-get install $missing; the :i386 ones need dpkg --add-architecture i386 first) and run again." >&2
    exit 1
  fi
fi
# Used by the scripts that source this one.
# shellcheck disable=SC2034
jobs=$(nproc 2>/dev/null || echo 2)
