# Cross-builds tabscatter for 64-bit Windows with MinGW-w64 on Linux:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix flavour of the compiler is the one whose C++ runtime has std::mutex and
# thread_local; the win32 flavour has neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABSCATTER_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TABSCATTER_MINGW_TRIPLET}-gcc-posix ${TABSCATTER_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TABSCATTER_MINGW_TRIPLET}-g++-posix ${TABSCATTER_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TABSCATTER_MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP NAMES ${TABSCATTER_MINGW_TRIPLET}-objdump)

# Libraries and headers come from the MinGW-w64 sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TABSCATTER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config, too, looks at the sysroot only: the build machine's cairo is no Windows library.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Windows programs built here run under Wine: ctest and test discovery go through this
# emulator. Wine keeps its prefix (its C: drive and registry) in the build tree, so a
# fresh machine creates it on first use without touching the user's own; Mono and Gecko
# are declined so that creating it never asks for a download or opens a window.
# Debian's wine64 package alone installs the loader as /usr/lib/wine/wine64.
find_program(TABSCATTER_WINE NAMES wine wine64 PATHS /usr/lib/wine)
set(TABSCATTER_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH
    "Wine prefix in which the Windows test programs run")
if(TABSCATTER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;WINEPREFIX=${TABSCATTER_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;${TABSCATTER_WINE}")
endif()
