// GUI tests run real GTK+ 2 widgets on the display that xvfb-run gives them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
