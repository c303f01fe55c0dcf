# Tests of the theme and the widget kit.
tarnel_add_test(theme_test theme_test.cpp)
tarnel_add_test(widget_kit_test widget_kit_test.cpp)
tarnel_add_test(sheet_kit_test sheet_kit_test.cpp)
