# Cross-builds the Windows programs the way Visual Studio's toolchain does
# (cl.exe's and link.exe's command lines, dialect and ABI), with clang-cl and
# lld-link, and Debian's Wine development files standing in for the Windows
# SDK. It exists to keep the MSVC build working, checked here under Wine;
# users get their programs from the MinGW-w64 or the real MSVC presets.
# CLANG_CL_ARCH (i686 or x86_64) comes from the file that includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CLANG_CL_ARCH})
set(WINDOWS_STAND_IN ON)

find_program(CLANG_CL NAMES clang-cl clang-cl-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_LIB NAMES llvm-lib llvm-lib-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_RC NAMES llvm-rc llvm-rc-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLVM_MT NAMES llvm-mt llvm-mt-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
set(CMAKE_C_COMPILER ${CLANG_CL})
set(CMAKE_CXX_COMPILER ${CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${CLANG_CL_ARCH}-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET ${CLANG_CL_ARCH}-pc-windows-msvc)
set(CMAKE_LINKER ${LLD_LINK})
set(CMAKE_AR ${LLVM_LIB})
set(CMAKE_RC_COMPILER ${LLVM_RC})
set(CMAKE_MT ${LLVM_MT})

if(CLANG_CL_ARCH STREQUAL "i686")
  set(wine_arch i386)
  set(wine_libs /usr/lib/i386-linux-gnu/wine/i386-windows)
else()
  set(wine_arch x86_64)
  set(wine_libs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
endif()
set(wine_include /usr/include/wine/wine)
set(libcxx_include /usr/lib/llvm-14/include/c++/v1)
foreach(needed ${wine_include}/msvcrt/stdio.h ${wine_include}/windows/winsock.h ${wine_libs}/libmsvcrt.a
               ${libcxx_include}/cstring)
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "The clang-cl stand-in needs ${needed} (Debian packages libwine-dev, libwine-dev:i386 and libc++-14-dev)")
  endif()
endforeach()

# Wine's headers in place of the SDK's, for msvcrt.dll (_MSVCR_VER=0), with
# the missing pieces that wine-sdk.h supplies; libc++'s headers in place of
# the MSVC C++ library's, header-only: no vcruntime, no library to link.
set(sdk "/FI${CMAKE_CURRENT_LIST_DIR}/wine-sdk.h -imsvc ${wine_include}/msvcrt -imsvc ${wine_include}/windows -D_MSVCR_VER=0")
set(CMAKE_C_FLAGS_INIT "${sdk}")
set(CMAKE_CXX_FLAGS_INIT "-imsvc ${libcxx_include} ${sdk} -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_NO_AUTO_LINK")
# Where the resource compiler finds <winver.h>: among Wine's headers, as
# rc.exe does in the SDK's.
set(WINDOWS_RC_INCLUDE ${wine_include}/windows)
# Wine has no static C runtime: the stand-in links msvcrt.dll.
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)

# lld-link finds Wine's import libraries under their MSVC names (NAME.lib).
set(import_libs ${CMAKE_BINARY_DIR}/wine-import-libs)
file(MAKE_DIRECTORY ${import_libs})
file(GLOB archives ${wine_libs}/lib*.a)
foreach(archive ${archives})
  get_filename_component(name ${archive} NAME_WE)
  string(REGEX REPLACE "^lib" "" name ${name})
  if(NOT EXISTS ${import_libs}/${name}.lib)
    file(CREATE_LINK ${archive} ${import_libs}/${name}.lib SYMBOLIC)
  endif()
endforeach()
# Wine's msvcrt.lib holds start-up code for both main and wmain; the
# programs have main. There is no oldnames.lib, and nothing needs it.
set(link "/libpath:${import_libs} /entry:mainCRTStartup /nodefaultlib:oldnames.lib")
if(CLANG_CL_ARCH STREQUAL "i686")
  # Wine's 32-bit libraries are not marked safe for SafeSEH.
  string(APPEND link " /safeseh:no")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")

# The pieces of the real C runtime that Wine's libraries lack, linked into
# every program of the project.
set(CMAKE_PROJECT_GreetingExchange_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/runtime.cmake)
