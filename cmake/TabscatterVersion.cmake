# The version, from project(VERSION) alone: a header for the command's --version, and a
# VERSIONINFO resource for the Windows files.

configure_file(${CMAKE_CURRENT_LIST_DIR}/tabscatter_version.h.in
               ${PROJECT_BINARY_DIR}/generated/tabscatter_version.h @ONLY)
add_library(tabscatter_version INTERFACE)
target_include_directories(tabscatter_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

if(WIN32)
  enable_language(RC)
endif()

# tabscatter_add_version_info(target description fileName): on Windows, the version in the
# file's properties (windres for MinGW-w64, rc for Visual Studio); elsewhere nothing.
function(tabscatter_add_version_info target description fileName)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(versionFileType VFT_DLL)
  else()
    set(versionFileType VFT_APP)
  endif()
  set(versionDescription "${description}")
  set(versionFileName "${fileName}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
