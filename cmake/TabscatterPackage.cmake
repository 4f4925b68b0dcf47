# What `cmake --install` puts under the prefix beside the library and the command (their
# own folders install those), and the release archives CPack makes of it:
# tabscatter-<version>-Linux.tar.gz, and from the Windows cross build tabscatter-<version>-win64.zip.

# The docs keep their folder beside the README, so that the README's links and picture work.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# A sample table set of the gaussian model, written by the built command when installing
# (under the toolchain's emulator in a cross build), and the sample measurement, so that a
# release can be tried at once, the documented import included. The set is not named
# sample-tables: that is the demo's set, imported from the measurement. On Windows a release
# is unzipped rather than installed: the set, the measurement's folder and the installation
# text lie at its top.
if(WIN32)
  set(TABSCATTER_INSTALL_TABLESDIR gaussian-tables)
  set(TABSCATTER_INSTALL_SAMPLEDIR data)
  string(REPLACE "/" "\\" tableName "${TABSCATTER_TABLE_NAME}")
  configure_file(${PROJECT_SOURCE_DIR}/windows/INSTALLING.txt.in
                 ${PROJECT_BINARY_DIR}/INSTALLING.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/INSTALLING.txt DESTINATION .)
else()
  set(TABSCATTER_INSTALL_TABLESDIR ${CMAKE_INSTALL_DATADIR}/tabscatter/gaussian-tables)
  set(TABSCATTER_INSTALL_SAMPLEDIR ${CMAKE_INSTALL_DATADIR}/tabscatter/data)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/sample-diffuser.astm
        DESTINATION ${TABSCATTER_INSTALL_SAMPLEDIR})
if(TARGET tabscatter_cli)
  set(runner "")
  foreach(part IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND runner "\"${part}\" ")
  endforeach()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    install(CODE "message(STATUS \"No sample table set: this cross build has no emulator to run make-tables\")")
  else()
    install(CODE "
      set(tables \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TABSCATTER_INSTALL_TABLESDIR}\")
      get_filename_component(parent \"\${tables}\" DIRECTORY)
      get_filename_component(name \"\${tables}\" NAME)
      file(MAKE_DIRECTORY \"\${parent}\")
      message(STATUS \"Writing the sample table set: \${tables}\")
      execute_process(COMMAND ${runner} \"$<TARGET_FILE:tabscatter_cli>\" make-tables \"\${name}\" --force
                      WORKING_DIRECTORY \"\${parent}\" RESULT_VARIABLE result
                      OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"make-tables of the sample set failed (\${result}):\\n\${output}\")
      endif()")
  endif()
endif()

set(CPACK_PACKAGE_NAME tabscatter)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR tabscatter)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  set(CPACK_GENERATOR TGZ)
endif()
set(tabscatter_archive ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${tabscatter_archive})
include(CPack)

# A test looks inside the archive: cpack run from the build, then the archive's listing.
# The Windows build registers it among its tests under Wine (windows/), which make the set.
if(WIN32)
  set(expected bin/tabscatter.dll bin/tabscatter.exe INSTALLING.txt)
else()
  set(expected ${CMAKE_INSTALL_LIBDIR}/libtabscatter.so ${CMAKE_INSTALL_BINDIR}/tabscatter)
endif()
list(APPEND expected ${CMAKE_INSTALL_DOCDIR}/README.md
     ${CMAKE_INSTALL_DOCDIR}/docs/command.md
     ${CMAKE_INSTALL_DOCDIR}/docs/images/trace-measurement.png
     ${TABSCATTER_INSTALL_SAMPLEDIR}/sample-diffuser.astm
     ${TABSCATTER_INSTALL_TABLESDIR}/${TABSCATTER_TABLE_NAME}101.bin
     ${TABSCATTER_INSTALL_TABLESDIR}/${TABSCATTER_TABLE_NAME}507.bin)
set(tabscatter_package_test
    NAME package.${CPACK_SYSTEM_NAME}_archive
    COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
            -DCONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake
            -DOUTPUT=${PROJECT_BINARY_DIR}/package-test
            -DARCHIVE=${tabscatter_archive}
            "-DEXPECTED=${expected}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_package.cmake)
if(BUILD_TESTING AND TARGET tabscatter_cli AND NOT WIN32)
  add_test(${tabscatter_package_test})
  set_tests_properties(package.${CPACK_SYSTEM_NAME}_archive PROPERTIES TIMEOUT 600)
endif()
