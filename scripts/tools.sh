# Sourced by the other scripts: makes sure the build tools are there,
# installing Debian's packages when they are missing and we may. With
# WINDOWS=1 set first, also the Windows cross-compilers and Wine.
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v man >/dev/null || need+=(man-db)
command -v strace >/dev/null || need+=(strace)
command -v ip >/dev/null || need+=(iproute2)
command -v unshare >/dev/null || need+=(util-linux)
if [ "${WINDOWS:-0}" = 1 ]; then
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  [ -x /usr/lib/wine/wine ] || need+=(wine32:i386)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  command -v wineserver >/dev/null || need+=(wine)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${need[*]}..."
    case " ${need[*]} " in
      *:i386*) dpkg --add-architecture i386 ;;
    esac
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Missing: ${need[*]}. Install these Debian packages (as root: apt-get install ${need[*]}; wine32:i386 needs dpkg --add-architecture i386 first) and run again." >&2
    exit 1
  fi
fi
jobs=$(nproc 2>/dev/null || echo 2)
