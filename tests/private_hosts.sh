#!/bin/sh
# Runs a command with a private /etc/hosts (a bind mount in a mount
# namespace of its own, so nothing else on the machine sees it) whose
# records are far larger than 8 KiB: the loopback address with 600 aliases
# (about 24 KB), a name with 3000 addresses, and this host's own name.
# Lookups there read that file alone (a private /etc/nsswitch.conf too), so
# a name it lacks is not found without asking any name server.
# Usage: private_hosts.sh FOLDER COMMAND [ARGUMENT...]; FOLDER is made for
# the files and removed at the end.
set -eu
folder=$1
shift
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
{
  printf '127.0.0.1 localhost'
  i=0
  while [ $i -lt 600 ]; do
    printf ' alias-%03d-of-the-loopback-address.test' $i
    i=$((i + 1))
  done
  printf '\n127.0.1.1 %s\n' "$(hostname)"
  a=0
  while [ $a -lt 12 ]; do
    b=0
    while [ $b -lt 250 ]; do
      printf '127.2.%d.%d many-addresses.test\n' $a $b
      b=$((b + 1))
    done
    a=$((a + 1))
  done
} >"$folder/hosts"
printf 'hosts: files\n' >"$folder/nsswitch.conf"
# Another user than root gets a user namespace of its own for the mount;
# root needs none, and Wine's programs must share the user namespace of
# their wineserver.
user=
[ "$(id -u)" = 0 ] || user=--map-root-user
status=0
# The inner shell expands $0 and $@, not this one.
# shellcheck disable=SC2016
# GREETING_PRIVATE_HOSTS tells the tests that need the file that it is in
# place.
unshare $user -m sh -c 'mount --bind "$0/hosts" /etc/hosts && mount --bind "$0/nsswitch.conf" /etc/nsswitch.conf &&
  export GREETING_PRIVATE_HOSTS="$0/hosts" && exec "$@"' "$folder" "$@" ||
  status=$?
exit $status
