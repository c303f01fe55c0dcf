# Makes the Wine prefix that the Windows host's tests share:
#   cmake -DWINE=... -DWINESERVER=... -DPREFIX=... -P wine_prefix.cmake
# A prefix takes a while to boot and holds several hundred megabytes, so one is made for all the
# tests and kept for later runs with the same Wine; the tests set every registry value they rely
# on themselves.
execute_process(COMMAND "${WINE}" --version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(stamp "${PREFIX}/.booted-by")
if(EXISTS "${stamp}")
  file(READ "${stamp}" booted_by)
  if(booted_by STREQUAL version)
    return()
  endif()
endif()

set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
# Wine would offer to download its .NET and browser engines, which nothing here needs, and add
# menu entries to the user's desktop.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe=d")
# Not under a server still running in it.
if(EXISTS "${PREFIX}")
  execute_process(COMMAND "${WINESERVER}" --kill OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${WINESERVER}" --wait OUTPUT_QUIET ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${PREFIX}")
# No display: booting needs none, and must not show anything on the developer's.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
execute_process(COMMAND "${WINE}" wineboot --init RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed: ${result}")
endif()
# Until the prefix's server has written the registry out and ended.
execute_process(COMMAND "${WINESERVER}" --wait)
file(WRITE "${stamp}" "${version}")
