# Checks that a Windows file carries the project's version in its VERSIONINFO resource, as
# Windows shows it in the file's properties.
#   cmake -DFILE=tabscatter.dll -DVERSION=0.1.0 -P check_version_info.cmake
foreach(variable FILE VERSION)
  if(NOT ${variable})
    message(FATAL_ERROR "check_version_info.cmake: pass -D${variable}=...")
  endif()
endforeach()

# The resource's strings are UTF-16: each key, then its value.
file(STRINGS ${FILE} strings ENCODING UTF-16LE REGEX "^(FileVersion|ProductVersion|[0-9.]+)$")
foreach(key FileVersion ProductVersion)
  list(FIND strings ${key} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${FILE} has no ${key} in a VERSIONINFO resource")
  endif()
  math(EXPR at "${at} + 1")
  list(GET strings ${at} value)
  if(NOT value STREQUAL VERSION)
    message(FATAL_ERROR "${FILE}: ${key} is '${value}', not ${VERSION}")
  endif()
endforeach()
message(STATUS "${FILE}: version ${VERSION}")
