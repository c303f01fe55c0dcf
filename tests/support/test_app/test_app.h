#pragma once

// A small application library for the engine's and the program's tests. Its entry points:
//
//   ui_app_main                 the program's: prints "arguments: <JSON array>", then
//                               "first-paint" when its root is first painted and "focus-in" when
//                               its text field gets the keyboard focus, each as a line on stdout.
//                               With ENGINE_TEST_APP_HOLD_FIRST_PAINT set, the first paint then
//                               sets the X root window's property ENGINE_TEST_APP_FIRST_PAINT and
//                               waits for a line on stdin.
//   test_app_main               the same, printing nothing
//   test_app_main_without_root  never hands a root over
//   test_app_main_failing       hands a root over, then reports failure
//   test_app_main_sending       as test_app_main, and sends a message on "test/early" before it
//                               returns, keeping the reply for test_app_early_reply
//
// Its root widget has the object name "testAppRoot", the arguments as the property "arguments"
// and two text fields, "firstField" and "secondField".

#include <QByteArray>

#define TEST_APP_EXPORT __attribute__((visibility("default")))

extern "C" {

// Root widgets alive now, and paints of roots since the library was loaded.
TEST_APP_EXPORT int test_app_live_roots();
TEST_APP_EXPORT int test_app_paint_count();

// The reply to test_app_main_sending's message; null while none arrived.
TEST_APP_EXPORT const QByteArray* test_app_early_reply();
}
