# Cross-builds Windows programs with MinGW-w64; MINGW_TRIPLET names the
# target, set by the toolchain file that includes this. The compilers are
# found on PATH: the posix-thread variant first (Debian's g++-mingw-w64-*-
# posix), whose C++ library has the standard threads that GoogleTest uses,
# then the plain names that other distributions install.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix ${MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres REQUIRED)
# The target's libraries and headers stand beside the compiler's folder,
# in PREFIX/TRIPLET.
get_filename_component(mingw_bin "${CMAKE_CXX_COMPILER}" DIRECTORY)
get_filename_component(mingw_root "${mingw_bin}/../${MINGW_TRIPLET}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
