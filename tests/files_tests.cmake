# Tests of the files screens, the main navigation and the list pieces of the kit.
tarnel_add_test(dashboard_test dashboard_test.cpp)
tarnel_add_test(navigation_test navigation_test.cpp)
tarnel_add_test(list_kit_test list_kit_test.cpp)

# The program on a private X server against the fake hub: signed in, the Files screen.
if(TARGET velto_qel_user AND TARGET app AND TARGET tarnel_x11_display)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  add_executable(files_e2e_test files_e2e_test.cpp accessible_program.cpp accessible_program.h)
  target_link_libraries(files_e2e_test PRIVATE tarnel_test_support tarnel_x11_display Qt6::DBus)
  target_compile_definitions(files_e2e_test PRIVATE
    PROGRAM_PATH="$<TARGET_FILE:velto_qel_user>")
  add_dependencies(files_e2e_test velto_qel_user)
  add_test(NAME files_e2e_test COMMAND files_e2e_test)
endif()
