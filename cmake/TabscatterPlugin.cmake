# tabscatter_add_plugin(target tableName): a plug-in that reads DIR/<tableName><id>.bin. The
# project's own is `tabscatter` (src/); the tests make a second one with a table name of its
# own.
#
# A plug-in compiles the model itself, beside the entry points, so that the whole of a
# scatter call can be optimised as one: the draws, the table choice and the sampling inlined
# into the entry point (link-time optimisation where the toolchain has it). The static model
# library stays a plain library for the tests and the tools.
include(CheckIPOSupported)
check_ipo_supported(RESULT tabscatter_ipo LANGUAGES CXX)

function(tabscatter_add_plugin target tableName)
  get_target_property(srcDir tabscatter_model SOURCE_DIR)
  get_target_property(modelSources tabscatter_model SOURCES)
  set(sources ${srcDir}/host/entry_points.cpp)
  foreach(source IN LISTS modelSources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${srcDir})
    list(APPEND sources ${source})
  endforeach()

  add_library(${target} SHARED ${sources})
  target_include_directories(${target} PRIVATE ${srcDir})
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_compile_definitions(${target} PRIVATE TABSCATTER_TABLE_NAME="${tableName}")
  target_link_libraries(${target} PRIVATE tabscatter_warnings)
  # Not with MinGW: its linker then writes export addresses from the definition file that
  # point nowhere (the DLL's entry points crash when called).
  if(tabscatter_ipo AND NOT MINGW)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "lib")
  if(WIN32)
    # tabscatter.dll: the loader's notifications answered, the two exports named by the
    # definition file alone, undecorated.
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_sources(${target} PRIVATE ${srcDir}/host/dll_main.cpp ${srcDir}/host/tabscatter.def)
    tabscatter_add_version_info(${target} "tabscatter scatter plug-in (tables ${tableName})"
                                ${target}.dll)
    if(MINGW)
      # The C++ runtime, libgcc and winpthread (the load's yield) linked in, so the DLL
      # needs nothing beside it but system DLLs.
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
      # The plug-in neither throws nor catches. Built without exceptions it links in none
      # of the C++ runtime's unwinding support, and so none of that runtime's thread-local
      # storage, which MinGW emulates and allocates on a thread's first use.
      target_compile_options(${target} PRIVATE -fno-exceptions)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # 32-bit: the plain names in the definition file stand for the __stdcall symbols
        # _UserScatterDefinition@4 and _UserParamNames@4, as intended.
        target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
      endif()
    endif()
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Only the two entry points leave the library, and it resolves its own symbols first.
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
  endif()

  if(NOT MSVC AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # The plug-in never reads errno: a square root can then be the bare instruction, without
    # the library call kept beside it for negative arguments. Results are the same.
    target_compile_options(${target} PRIVATE -fno-math-errno)
  endif()

  # A host writes a ray's direction and normal into the array one element at a time, just
  # before the call. Read back in pairs, as the compilers' straight-line vectoriser makes the
  # set-up of a call do, they cannot be taken from the pending writes: every call would wait
  # for the writes to reach the cache. The entry points read one element at a time. GCC
  # would also sink the square root and the division of the incident frame past the table
  # choice, to the rotation that needs them; begun at the start of a call, as written, they
  # are done by then.
  if(NOT MSVC AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(noPairedReads -fno-tree-slp-vectorize -fno-tree-sink)
  elseif(NOT MSVC AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(noPairedReads -fno-slp-vectorize)
  endif()
  if(noPairedReads)
    set_source_files_properties(${srcDir}/host/entry_points.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${noPairedReads}")
  endif()
endfunction()
