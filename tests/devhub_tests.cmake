# The development hub's contract, through the client's ApiService against a tarnel-devhub process.
if(TARGET tarnel-devhub)
  find_package(qpdf REQUIRED) # the tests read the hub's PDF results back
  tarnel_add_test(devhub_test
    devhub/devhub_test.cpp
    devhub/hub_calls.cpp devhub/hub_calls.h
    devhub/hub_process.cpp devhub/hub_process.h
    devhub/pdf_samples.cpp devhub/pdf_samples.h
  )
  target_link_libraries(devhub_test PRIVATE qpdf::libqpdf)
  target_compile_definitions(devhub_test PRIVATE
    TARNEL_DEVHUB_PROGRAM="$<TARGET_FILE:tarnel-devhub>" POINTERHOLDER_TRANSITION=4)
  add_dependencies(devhub_test tarnel-devhub)
  # Each case starts a hub; the PDF cases run Ghostscript.
  set_tests_properties(devhub_test PROPERTIES TIMEOUT 300)

  # The hub's store and server inside the test's own process, with a clock that the test moves.
  foreach(name devhub_upload_test devhub_access_test)
    tarnel_add_test(${name} devhub/${name}.cpp
      devhub/in_process_hub.cpp devhub/in_process_hub.h
      devhub/hub_calls.cpp devhub/hub_calls.h
      devhub/hub_process.cpp devhub/hub_process.h
      devhub/raw_connection.cpp devhub/raw_connection.h
      devhub/pdf_samples.cpp devhub/pdf_samples.h
    )
    target_link_libraries(${name} PRIVATE tarnel_devhub_core)
    target_compile_definitions(${name} PRIVATE TARNEL_DEVHUB_PROGRAM="$<TARGET_FILE:tarnel-devhub>")
  endforeach()
endif()

# The program on a private X server against a development hub of its own: a seeded member signs in.
if(TARGET tarnel-devhub)
  tarnel_add_program_test(devhub_e2e_test devhub_e2e_test.cpp
    devhub/hub_process.cpp devhub/hub_process.h)
  if(TARGET devhub_e2e_test)
    target_compile_definitions(devhub_e2e_test PRIVATE
      TARNEL_DEVHUB_PROGRAM="$<TARGET_FILE:tarnel-devhub>")
    add_dependencies(devhub_e2e_test tarnel-devhub)
    set_tests_properties(devhub_e2e_test PROPERTIES TIMEOUT 120)
  endif()
endif()
