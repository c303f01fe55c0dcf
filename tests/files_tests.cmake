# Tests of the files screens, the main navigation and the list pieces of the kit.
tarnel_add_test(dashboard_test dashboard_test.cpp)
tarnel_add_test(navigation_test navigation_test.cpp)
tarnel_add_test(list_kit_test list_kit_test.cpp)

# The program on a private X server against the fake hub: signed in, the Files screen.
tarnel_add_program_test(files_e2e_test files_e2e_test.cpp)
