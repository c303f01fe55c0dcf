# Tests of hub discovery, the connect screen and the sign-in screens.
set(tarnel_connect_fakes fake_prober.cpp fake_prober.h screen_helpers.h)
tarnel_add_test(discovery_test discovery_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(connect_screen_test connect_screen_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(auth_screens_test auth_screens_test.cpp ${tarnel_connect_fakes})
tarnel_add_test(radio_list_test radio_list_test.cpp)

# The program on a private X server, its search pointed at the fake hub.
tarnel_add_program_test(connect_e2e_test connect_e2e_test.cpp)
