# The usual mitigations of each platform's programs. Flags a packager passes
# (CFLAGS, CXXFLAGS, LDFLAGS) still apply on top.
if(MSVC)
  # cl.exe and clang-cl: /GS is on by default. The linker's marks, as
  # link.exe sets them for a console program, stated so that no toolchain
  # default can drop one.
  add_link_options(/DYNAMICBASE /NXCOMPAT /TSAWARE)
  # link.exe: the imports come from the system folder only
  # (LOAD_LIBRARY_SEARCH_SYSTEM32), never a DLL planted beside the program.
  # lld-link 14, the stand-in's, has no such option.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(/DEPENDENTLOADFLAG:0x800)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(/HIGHENTROPYVA)
  endif()
elseif(MINGW)
  # Stack protection links MinGW's libssp, which imports only ADVAPI32 (for
  # its random canary), a DLL that every Windows has.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # ELF programs hardened as Debian builds them by default. Immediate
  # binding (-z now) stays off, as there: it binds every imported symbol at
  # start, which costs the Client about 8% more instructions; a packager may
  # add it.
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro)
  # Fortified calls need an optimised build; a level the packager gives
  # (=3, say) wins, rather than meeting ours as a redefinition.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()
