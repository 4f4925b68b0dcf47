# Makes the release archive with cpack and checks that it holds the expected files.
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUTPUT=dir -DARCHIVE=name
#         "-DEXPECTED=path;path" -P check_package.cmake
cmake_minimum_required(VERSION 3.20)
foreach(variable CPACK CONFIG OUTPUT ARCHIVE EXPECTED)
  if(NOT ${variable})
    message(FATAL_ERROR "check_package.cmake: pass -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()

file(GLOB archives ${OUTPUT}/${ARCHIVE}.*)
list(FILTER archives INCLUDE REGEX "\\.(tar\\.gz|zip)$")
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one archive ${ARCHIVE}.tar.gz or .zip in ${OUTPUT}, found [${archives}]")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives}
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${archives}: ${errors}")
endif()
string(REPLACE "\n" ";" entries "${listing}")

set(missing "")
foreach(path IN LISTS EXPECTED)
  if(NOT "${ARCHIVE}/${path}" IN_LIST entries)
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${archives} lacks ${missing}; it holds:\n${listing}")
endif()
message(STATUS "${archives}: holds ${EXPECTED}")
