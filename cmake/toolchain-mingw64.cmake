# Cross build for 64-bit Windows with MinGW-w64 (the posix thread model, so
# std::thread and friends work), linked statically: every .exe runs on a bare
# Windows or under Wine without any DLL beside it.
#   cmake -S . -B build/windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DVORBEL_BUILD_GUI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORBEL_MINGW_TRIPLET x86_64-w64-mingw32 CACHE STRING "Prefix of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${VORBEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORBEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORBEL_MINGW_TRIPLET}-windres)

# Headers and libraries come from the cross sysroot only; programs we run
# during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VORBEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 is header-only, so the host's copy serves any target; the build sees
# it through a folder of its own, never the rest of the host's headers.
set(VORBEL_CLI11_HEADERS /usr/include/CLI CACHE PATH "Folder of the CLI11 headers")
if(NOT CMAKE_IN_TRY_COMPILE AND NOT VORBEL_CLI11_INCLUDE_DIR
   AND EXISTS ${VORBEL_CLI11_HEADERS}/CLI.hpp)
  set(_vorbel_cli11 ${CMAKE_BINARY_DIR}/cross-include)
  if(NOT EXISTS ${_vorbel_cli11}/CLI)
    file(MAKE_DIRECTORY ${_vorbel_cli11})
    file(CREATE_LINK ${VORBEL_CLI11_HEADERS} ${_vorbel_cli11}/CLI SYMBOLIC COPY_ON_ERROR)
  endif()
  set(VORBEL_CLI11_INCLUDE_DIR ${_vorbel_cli11} CACHE PATH "Where CLI/CLI.hpp is found")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXECUTABLE_SUFFIX .exe)

# Tests run under an emulator on the build machine.
find_program(VORBEL_WINE NAMES wine wine64)
if(VORBEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORBEL_WINE})
endif()

# The test lists are read when the tests run, not right after linking, so a
# build needs no emulator.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST CACHE STRING "")
