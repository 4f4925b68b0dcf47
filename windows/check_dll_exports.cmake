# Checks a built tabscatter.dll with objdump: it exports exactly the two entry points,
# under their plain names, and imports only from DLLs that every Windows has, none of
# the MinGW runtime's (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DDLL=tabscatter.dll -P check_dll_exports.cmake
foreach(variable OBJDUMP DLL)
  if(NOT ${variable})
    message(FATAL_ERROR "check_dll_exports.cmake: pass -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()

# The export name table: lines such as "	[   0] UserParamNames" after its heading.
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${DLL} has no export name table: it exports nothing")
endif()
string(SUBSTRING "${headers}" ${start} -1 exportSection)
string(REGEX MATCH "^[^\n]*\n(\t\\[[^\n]*\n)*" exportSection "${exportSection}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exports "${exportSection}")
list(TRANSFORM exports REPLACE "^\t\\[ *[0-9]+\\] " "")
list(SORT exports)
if(NOT exports STREQUAL "UserParamNames;UserScatterDefinition")
  message(FATAL_ERROR "${DLL} exports [${exports}], not exactly UserParamNames and UserScatterDefinition")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: objdump shows no imported DLLs at all:\n${headers}")
endif()
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${DLL} imports ${import}, which is no system DLL: "
                        "a Windows host would need it beside the plug-in")
  endif()
endforeach()
message(STATUS "${DLL}: exports ${exports}; imports ${imports}")
