# shellcheck shell=bash
# Sourced by the test command: makes sure every tool the tests need is
# there, installing Debian's packages when they are missing and we may, and
# failing with the names of those it could not install.
missing_tools() {
  local need=()
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  command -v ninja >/dev/null || need+=(ninja-build)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v man >/dev/null || need+=(man-db)
  command -v strace >/dev/null || need+=(strace)
  command -v ip >/dev/null || need+=(iproute2)
  command -v unshare >/dev/null || need+=(util-linux)
  command -v dpkg-deb >/dev/null || need+=(dpkg)
  # Debian's own checkers of the package and the manual pages.
  command -v lintian >/dev/null || need+=(lintian)
  command -v hardening-check >/dev/null || need+=(devscripts)
  command -v mandoc >/dev/null || need+=(mandoc)
  # Static analysis of the code and the scripts.
  command -v clang-tidy >/dev/null || need+=(clang-tidy)
  command -v shellcheck >/dev/null || need+=(shellcheck)
  # The Windows zips, made again reproducibly.
  command -v zip >/dev/null || need+=(zip)
  # Windows programs' embedded manifests, read as XML.
  command -v xmllint >/dev/null || need+=(libxml2-utils)
  # The validator of the CI workflows comes from the npm registry.
  command -v npm >/dev/null || need+=(npm)
  # The fuzz targets: Clang and its libFuzzer runtime.
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-14-dev)
  # The Windows builds: MinGW-w64, Wine, and the clang-cl stand-in for
  # Visual Studio's toolchain with Wine's SDK files.
  command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  [ -x /usr/lib/wine/wine ] || need+=(wine32:i386)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  command -v wineserver >/dev/null || need+=(wine)
  [ -x /usr/lib/llvm-14/bin/clang-cl ] || need+=(clang-14)
  [ -x /usr/lib/llvm-14/bin/lld-link ] || need+=(lld-14)
  [ -x /usr/lib/llvm-14/bin/llvm-lib ] || need+=(llvm-14)
  [ -f /usr/lib/llvm-14/include/c++/v1/cstring ] || need+=(libc++-14-dev)
  [ -f /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/libmsvcrt.a ] || need+=(libwine-dev)
  [ -f /usr/lib/i386-linux-gnu/wine/i386-windows/libmsvcrt.a ] || need+=(libwine-dev:i386)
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
