# Configures and builds the MinGW tree of the Windows host's tests (cross/CMakeLists.txt):
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DTOOLCHAIN=... [-DQT_HEADERS=...] -P cross_build.cmake
# Later runs build only what changed.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}"
          --toolchain "${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=Release "-DQT_HEADERS=${QT_HEADERS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the MinGW build failed: ${result}")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel ${cores}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the MinGW build failed: ${result}")
endif()
