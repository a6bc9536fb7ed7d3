# Checks a link module's server library as a host's loader sees it:
#   cmake -DMODULE=<path> -P check_server_module.cmake
# - it exports the four server entry points and none of our own code (the
#   link core inside it stays private, so another module loaded beside it can
#   never run this one's code by symbol interposition);
# - it needs no Qt library (the link core is plain C++; hosts without Qt
#   load it).
if(NOT MODULE OR NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "no module to check: '${MODULE}'")
endif()

execute_process(COMMAND nm -D -C --defined-only "${MODULE}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}: ${err}")
endif()
foreach(entry DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer)
  if(NOT symbols MATCHES "[ \t]T ${entry}\n")
    message(FATAL_ERROR "${MODULE} does not export ${entry}")
  endif()
endforeach()
# Nothing else: the linker's own section marks aside, every defined dynamic
# symbol is one of the entry points.
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES " (DllGetClassObject|DllCanUnloadNow|DllRegisterServer|DllUnregisterServer|_init|_fini|_edata|_end|__bss_start)$")
    message(FATAL_ERROR "${MODULE} exports more than its entry points: ${line}")
  endif()
endforeach()

execute_process(COMMAND readelf -d "${MODULE}"
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MODULE}: ${err}")
endif()
execute_process(COMMAND ldd "${MODULE}" OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(dynamic MATCHES "libQt" OR loaded MATCHES "libQt")
  message(FATAL_ERROR "${MODULE} needs Qt:\n${dynamic}\n${loaded}")
endif()
message(STATUS "${MODULE}: the four entry points only, no Qt")
