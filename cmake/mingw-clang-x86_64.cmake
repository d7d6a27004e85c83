# 64-bit Windows with Clang aimed at MinGW-w64's headers and libraries: the
# stand-in for cl.exe's /W4 over the whole Windows tree, the tests too.
# CMakeLists.txt gives Clang's warnings that stand in for cl.exe's, and
# MinGW-w64's headers carry the C runtime's deprecations as the UCRT does.
# The build only checks that the tree compiles cleanly; its programs run
# nowhere (the MinGW-w64 presets' are the ones tested under Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES clang clang-14 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLET})

# MinGW-w64's GCC keeps its C++ library in a folder that Clang 14 does not
# find by itself (Debian names it VERSION-posix): named here. The posix
# variant has the standard threads that GoogleTest uses.
set(mingw_root /usr/${MINGW_TRIPLET})
file(GLOB gcc_dirs /usr/lib/gcc/${MINGW_TRIPLET}/*-posix)
list(SORT gcc_dirs)
list(POP_BACK gcc_dirs gcc_dir)
if(NOT EXISTS "${gcc_dir}/include/c++/cstdlib" OR NOT EXISTS ${mingw_root}/include/winsock.h)
  message(FATAL_ERROR "Clang aimed at MinGW-w64 needs its posix-thread C++ library and headers "
                      "(Debian package g++-mingw-w64-x86-64-posix)")
endif()
set(cxx_include "-nostdinc++ -isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${MINGW_TRIPLET}")
set(CMAKE_C_FLAGS_INIT "--sysroot=${mingw_root}")
set(CMAKE_CXX_FLAGS_INIT "--sysroot=${mingw_root} ${cxx_include}")
# -pthread puts winpthreads after libgcc_eh, which needs it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "--sysroot=${mingw_root} -L${gcc_dir} -pthread -Wno-unused-command-line-argument")

set(CMAKE_FIND_ROOT_PATH ${mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
