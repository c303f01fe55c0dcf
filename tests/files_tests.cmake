# Tests of the files screens, the main navigation and the list pieces of the kit.
tarnel_add_test(dashboard_test dashboard_test.cpp)
tarnel_add_test(navigation_test navigation_test.cpp)
tarnel_add_test(list_kit_test list_kit_test.cpp)
