# Linux: the project cross-built for Windows with MinGW-w64 into <build>/windows/mingw (the
# DLL, the command, the stand-in host, the Windows test program), and the Windows tests
# registered in this build's ctest run, where Wine runs them beside the Linux tests.
# Building runs no Windows program: Wine and its prefix come with the first Windows test.
option(TABSCATTER_WINDOWS_TESTS
       "Cross-build the Windows plug-in with MinGW-w64 and run its tests under Wine" ON)
if(NOT TABSCATTER_WINDOWS_TESTS)
  return()
endif()

# The posix flavour of MinGW-w64: the win32 one has no std::mutex. Debian's wine64 package
# alone installs its loader as /usr/lib/wine/wine64.
find_program(TABSCATTER_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(TABSCATTER_WINE NAMES wine wine64 PATHS /usr/lib/wine)
find_program(TABSCATTER_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
if(NOT TABSCATTER_MINGW_CXX OR NOT TABSCATTER_WINE)
  message(STATUS "Windows plug-in tests skipped: x86_64-w64-mingw32-g++-posix or wine not "
                 "found (Debian packages g++-mingw-w64-x86-64-posix and wine64; "
                 "bash scripts/setup.sh installs them)")
  return()
endif()
message(STATUS "Windows plug-in: cross-built with ${TABSCATTER_MINGW_CXX}, "
               "tested under ${TABSCATTER_WINE}")

# Wine's C: drive and registry for the tests, made by the first Windows test; several build
# trees may share one.
set(TABSCATTER_WINEPREFIX "${CMAKE_CURRENT_BINARY_DIR}/wine-prefix" CACHE PATH
    "Wine prefix in which the Windows tests run; created by the first Windows test")

set(crossBuild ${CMAKE_CURRENT_BINARY_DIR}/mingw)
set(linuxReference ${CMAKE_CURRENT_BINARY_DIR}/linux-reference.txt)

include(ExternalProject)
ExternalProject_Add(tabscatter_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${crossBuild}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DBUILD_TESTING=ON
    -DTABSCATTER_BUILD_BENCHMARKS=OFF
    -DTABSCATTER_TABLE_NAME=${TABSCATTER_TABLE_NAME}
    -DTABSCATTER_WINE=${TABSCATTER_WINE}
    -DTABSCATTER_WINEPREFIX=${TABSCATTER_WINEPREFIX}
    # Wine maps drive Z: to the Linux root.
    -DTABSCATTER_LINUX_REFERENCE=Z:${linuxReference}
  INSTALL_COMMAND ""
  # The cross build tracks its own sources; let it look every time.
  BUILD_ALWAYS ON)

# The Linux results for the Windows test program to compare with, written first in every
# ctest run by the Linux build of the plug-in.
add_executable(tabscatter_linux_reference write_linux_reference.cpp reference_results.cpp)
target_link_libraries(tabscatter_linux_reference PRIVATE
  tabscatter_standin_host tabscatter_table_tools)
add_test(NAME windows.linux_reference
         COMMAND tabscatter_linux_reference $<TARGET_FILE:tabscatter> ${linuxReference})
set_tests_properties(windows.linux_reference PROPERTIES
  FIXTURES_SETUP tabscatter_linux_reference)

# The Windows tests, as the cross build registers them (its windows folder's test file,
# without its GoogleTest subfolder, which holds no tests and would be looked for here).
set(windowsTests ${crossBuild}/windows/CTestTestfile.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/windows_tests_include.cmake
"if(EXISTS \"${windowsTests}\")
  file(READ \"${windowsTests}\" tests)
  string(REGEX REPLACE \"subdirs\\\\([^)]*\\\\)\" \"\" tests \"\${tests}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/windows_tests.cmake\" \"\${tests}\")
  include(\"${CMAKE_CURRENT_BINARY_DIR}/windows_tests.cmake\")
else()
  add_test(windows_NOT_BUILT windows_NOT_BUILT)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/windows_tests_include.cmake)
