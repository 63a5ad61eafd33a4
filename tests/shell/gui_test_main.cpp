// Entry of the tests that need a display; skipped (status 77) without one.

#include <gtest/gtest.h>

#include <cstdio>

#include <gtk/gtk.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::printf("SKIP: no display to open a web view on\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
