# Sourced by the other scripts: makes sure the build tools are there,
# installing Debian's packages when they are missing and we may.
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v man >/dev/null || need+=(man-db)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${need[*]}..."
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Missing: ${need[*]}. Install these Debian packages (as root: apt-get install ${need[*]}) and run again." >&2
    exit 1
  fi
fi
jobs=$(nproc 2>/dev/null || echo 2)
