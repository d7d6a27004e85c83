# 64-bit Windows the MSVC way, checked here with clang-cl under Wine.
set(CLANG_CL_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
