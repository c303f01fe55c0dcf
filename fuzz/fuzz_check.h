#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the run with a message when a property of a reader does not hold: libFuzzer keeps the
// input that did it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
