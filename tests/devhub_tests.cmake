# The development hub's contract, through the client's ApiService against a tarnel-devhub process.
if(TARGET tarnel-devhub)
  find_package(qpdf REQUIRED) # the tests read the hub's PDF results back
  tarnel_add_test(devhub_test
    devhub/devhub_test.cpp
    devhub/hub_process.cpp devhub/hub_process.h
    devhub/pdf_samples.cpp devhub/pdf_samples.h
  )
  target_link_libraries(devhub_test PRIVATE qpdf::libqpdf)
  target_compile_definitions(devhub_test PRIVATE
    TARNEL_DEVHUB_PROGRAM="$<TARGET_FILE:tarnel-devhub>" POINTERHOLDER_TRANSITION=4)
  add_dependencies(devhub_test tarnel-devhub)
  # Each case starts a hub; the PDF cases run Ghostscript.
  set_tests_properties(devhub_test PROPERTIES TIMEOUT 300)
endif()

# The program on a private X server against a development hub of its own: a seeded member signs in.
if(TARGET tarnel-devhub AND TARGET velto_qel_user AND TARGET app AND TARGET tarnel_x11_display)
  find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
  add_executable(devhub_e2e_test devhub_e2e_test.cpp accessible_program.cpp accessible_program.h
    devhub/hub_process.cpp devhub/hub_process.h)
  target_link_libraries(devhub_e2e_test PRIVATE tarnel_test_support tarnel_x11_display Qt6::DBus)
  target_compile_definitions(devhub_e2e_test PRIVATE
    PROGRAM_PATH="$<TARGET_FILE:velto_qel_user>"
    TARNEL_DEVHUB_PROGRAM="$<TARGET_FILE:tarnel-devhub>")
  add_dependencies(devhub_e2e_test velto_qel_user tarnel-devhub)
  add_test(NAME devhub_e2e_test COMMAND devhub_e2e_test)
  set_tests_properties(devhub_e2e_test PROPERTIES TIMEOUT 120)
endif()
