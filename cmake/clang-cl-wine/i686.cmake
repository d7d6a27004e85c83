# 32-bit Windows the MSVC way, checked here with clang-cl under Wine.
set(CLANG_CL_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
