# Tests of hub discovery, the connect screen and the sign-in screens.
set(tarnel_connect_fakes fake_prober.cpp fake_prober.h screen_helpers.h)
tarnel_add_test(discovery_test discovery_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(connect_screen_test connect_screen_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(auth_screens_test auth_screens_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(radio_list_test radio_list_test.cpp)

# The program on a private X server, its search pointed at the fake hub.
if(TARGET velto_qel_user AND TARGET app AND TARGET tarnel_x11_display)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  add_executable(connect_e2e_test connect_e2e_test.cpp accessible_program.cpp accessible_program.h)
  target_link_libraries(connect_e2e_test PRIVATE tarnel_test_support tarnel_x11_display Qt6::DBus)
  target_compile_definitions(connect_e2e_test PRIVATE
    PROGRAM_PATH="$<TARGET_FILE:velto_qel_user>")
  add_dependencies(connect_e2e_test velto_qel_user)
  add_test(NAME connect_e2e_test COMMAND connect_e2e_test)
endif()
