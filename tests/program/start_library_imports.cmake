# Fails when the application library that the engine loads before the first frame imports a
# library that only the shell's library needs: loading those (Qt Network with its Kerberos and
# proxy libraries, the keychain) was most of the start-up's time over a bare Qt window.
#   cmake -DLIBRARY=app.so -P start_library_imports.cmake
execute_process(COMMAND readelf --dynamic "${LIBRARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]]+)\\]" needed "${dynamic}")
if(NOT needed MATCHES "Qt6Widgets")
  message(FATAL_ERROR "no imports read from ${LIBRARY}:\n${dynamic}")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "Qt6Network|keychain|gssapi|krb5|proxy")
    message(FATAL_ERROR "${LIBRARY} imports what only the shell needs: ${entry}")
  endif()
endforeach()
