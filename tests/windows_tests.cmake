# The Windows host. Its portable pieces run natively; the program itself is built with MinGW-w64
# in a tree of its own (build/<preset>/mingw, the fixture windows_cross_build) and run under Wine
# in one prefix that the tests share (the fixture windows_wine_prefix), on a private X server.

add_executable(utf8_from_utf16_test windows/utf8_from_utf16_test.cpp
  ${PROJECT_SOURCE_DIR}/host/windows/utf8_from_utf16.cpp
  ${PROJECT_SOURCE_DIR}/host/windows/utf8_from_utf16.h)
target_include_directories(utf8_from_utf16_test PRIVATE ${PROJECT_SOURCE_DIR}/host/windows)
target_link_libraries(utf8_from_utf16_test PRIVATE Qt6::Test)
add_test(NAME utf8_from_utf16_test COMMAND utf8_from_utf16_test)

find_program(TARNEL_WINE wine)
find_program(TARNEL_WINESERVER wineserver)
find_program(TARNEL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT TARNEL_WINE OR NOT TARNEL_WINESERVER OR NOT TARNEL_MINGW_CXX)
  # Not skipped in silence: scripts/deps.sh installs what is missing.
  add_test(NAME windows_host_test
    COMMAND ${CMAKE_COMMAND} -E echo "wine, wineserver or MinGW-w64 is missing: see scripts/deps.sh")
  set_tests_properties(windows_host_test PROPERTIES WILL_FAIL ON)
else()
  set(mingw_dir ${CMAKE_BINARY_DIR}/mingw)
  set(wine_prefix ${CMAKE_BINARY_DIR}/wine)

  add_test(NAME windows_cross_build
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/windows/cross
            -DBINARY_DIR=${mingw_dir}
            -DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
            -DQT_HEADERS=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/cross_build.cmake)
  set_tests_properties(windows_cross_build PROPERTIES FIXTURES_SETUP windows_build)

  add_test(NAME windows_wine_prefix
    COMMAND ${CMAKE_COMMAND} -DWINE=${TARNEL_WINE} -DWINESERVER=${TARNEL_WINESERVER}
            -DPREFIX=${wine_prefix} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_prefix.cmake)
  set_tests_properties(windows_wine_prefix PROPERTIES
    FIXTURES_SETUP wine_prefix
    RESOURCE_LOCK wine_prefix)

  add_executable(windows_host_test windows/windows_host_test.cpp windows/wine.cpp windows/wine.h)
  target_link_libraries(windows_host_test PRIVATE tarnel_x11_display Qt6::Test)
  target_compile_definitions(windows_host_test PRIVATE
    WINE_PROGRAM="${TARNEL_WINE}"
    WINESERVER_PROGRAM="${TARNEL_WINESERVER}"
    WINE_PREFIX="${wine_prefix}"
    MINGW_BIN_DIR="${mingw_dir}/bin")
  add_test(NAME windows_host_test COMMAND windows_host_test)
  set_tests_properties(windows_host_test PROPERTIES
    FIXTURES_REQUIRED "windows_build;wine_prefix"
    RESOURCE_LOCK wine_prefix)
endif()
