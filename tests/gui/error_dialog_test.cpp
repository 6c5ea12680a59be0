// The graphical failure reporter: what its dialog shows and how it is made.
#include <gtest/gtest.h>

#include <string>

#include "core/nortel_core.h"
#include "tests/gui/gui_fixture.h"

namespace tessa::test {
namespace {

// Checks the error dialog by letting the plug-in open it for real: each case calls
// show_error_message, while a DialogCloser timer records the dialog's properties and closes it.
// The host windows are built before each test because the dialog must be attached to the main
// window.
class ErrorDialogTest : public HostWindowsTest {
protected:
    void SetUp() override { build(); }
};

TEST_F(ErrorDialogTest, ShowsTheFormattedTextOnceOverTheMainWindow) {
    // The text is limited to 1023 characters: 1023 pass whole, and 1024 lose the last one.
    struct Case {
        const char *name;
        std::string argument;
        std::string shown;
    } cases[] = {
        {"percent signs are not read again", "100% %s %n %d", "100% %s %n %d"},
        {"exactly 1023", std::string(1023, 'x'), std::string(1023, 'x')},
        {"1024 cut", std::string(1024, 'y'), std::string(1023, 'y')},
        {"far longer cut", std::string(5000, 'z'), std::string(1023, 'z')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the call below, which blocks in the modal dialog until this timer
        // answers it.
        DialogCloser closer;
        show_error_message("%s", c.argument.c_str());
        const SeenDialog &seen = closer.seen();
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(seen.destroyWithParent);
        EXPECT_EQ(seen.transientFor, mainWindow);
    }
    // Lets pending destruction finish before looking for leftover dialogs.
    pump_events();
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l; l = l->next) EXPECT_FALSE(GTK_IS_MESSAGE_DIALOG(l->data)) << "dialog destroyed";
    g_list_free(windows);
}

}  // namespace
}  // namespace tessa::test
