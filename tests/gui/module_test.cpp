// The plug-in as the host loads it: libtessapane.so through GModule, names resolved from this process.
#include <gmodule.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/nortel_core.h"
#include "host/gui/plugin_frames.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/child_process.h"

namespace tessa::test {
namespace {

// Loads the plug-in as a shared module and follows its life from hook registration through the
// start hook to unloading. Loading registers the hooks, and pluginInit then swaps the host's
// authentication frame for the plug-in's own, in the main window or, with pmPluginActive set, in
// the profile dialog. Unloading must unregister once and put the host's frame back, also after a
// start that failed. Windows are therefore built before the load and outlive the module. The last
// tests compare the module's table and exported names with what the host and the version script
// expect.
const std::vector<std::string> kRegistrationOrder = {
    "qlane_guihook_plugin_init",   "qlane_guihook_connect",
    "qlane_guihook_disconnect",    "qlane_guihook_pm_display",
    "qlane_guihook_pm_write",      "qlane_guihook_pm_load_vendorprofile",
    "qlane_guihook_profile_update", "qlane_guihook_load_vendorprofile",
    "qlane_guihook_ph1_config",    "qlane_guihook_ph1_proposal",
    "qlane_guihook_state_notification", "qlane_guihook_admin_port_parse_message",
    "qlane_guihook_racoon_conf_write"};

class ModuleTest : public HostWindowsTest {
protected:
    void load() {
        // Local binding keeps the module's symbols out of the lookup of modules opened later, so
        // they are reached through the hooks or g_module_symbol.
        module_ = g_module_open(TESSA_PANE_PATH, G_MODULE_BIND_LOCAL);
        ASSERT_NE(module_, nullptr) << g_module_error();
    }
    void unload() {
        ASSERT_TRUE(g_module_close(module_));
        // Clearing the pointer keeps TearDown from closing the module twice. The pumped events let
        // GTK finish work queued by the frame swap before a test looks at the widgets.
        module_ = nullptr;
        pump_events();
    }
    void TearDown() override {
        // A failed ASSERT can end a test with the module still loaded. It is closed here while the
        // windows exist, because unloading puts the host's frame back into them.
        if (module_) g_module_close(module_);
        HostWindowsTest::TearDown();
    }
    // The host frame sits alone in its cell, attached as the host attached it, held by its table only.
    void expect_host_frame_in_place(GtkWidget *table, GtkWidget *frame) {
        host::Attachment a{};
        ASSERT_TRUE(host::attachment_of(table, frame, a));
        EXPECT_EQ(a.left, 0u);
        EXPECT_EQ(a.right, 2u);
        EXPECT_EQ(a.top, 4u);
        EXPECT_EQ(a.bottom, 5u);
        EXPECT_EQ(a.xoptions, GTK_FILL);
        EXPECT_EQ(a.yoptions, GTK_EXPAND | GTK_FILL);
        EXPECT_TRUE(gtk_widget_get_visible(frame));
        // One reference means that whatever kept the frame alive while it was out of the table has
        // been released again.
        EXPECT_EQ(G_OBJECT(frame)->ref_count, 1u);
        int inCell = 0;
        // Counting by top row finds a plug-in frame left in the same cell, which a lookup of a
        // single child could miss.
        for (GList *l = GTK_TABLE(table)->children; l; l = l->next)
            if (static_cast<GtkTableChild *>(l->data)->top_attach == 4) ++inCell;
        EXPECT_EQ(inCell, 1);
    }
    GModule *module_ = nullptr;
};

TEST_F(ModuleTest, RegistersThirteenHooksInOrderAndUnregistersOnceAtUnload) {
    build();
    load();
    EXPECT_EQ(host::hooks().order, kRegistrationOrder);
    EXPECT_EQ(host::hooks().unhookCalls, 0);
    EXPECT_EQ(host::child_at(windows_.mainTable, 0, 4), windows_.authFrame) << "no widget touched at load";

    ASSERT_EQ(host::hooks().pluginInit(), 0);
    const auto plugin = host::frame_entries(windows_.mainTable);
    ASSERT_NE(plugin.frame, windows_.authFrame);
    ASSERT_NE(plugin.first, nullptr);
    EXPECT_EQ(gwMaintable, GTK_TABLE(windows_.mainTable));
    // The frame has no parent now but still exists, and has to, since unloading attaches this same
    // widget again.
    EXPECT_EQ(gtk_widget_get_parent(windows_.authFrame), nullptr);

    // No cleanup hook is called first: closing the module alone has to restore the frame.
    unload();
    EXPECT_EQ(host::hooks().unhookCalls, 1);
    expect_host_frame_in_place(windows_.mainTable, windows_.authFrame);
}

// The label and combo stay hidden after unloading; the restore covers the frame and its place in
// the table, not these two widgets.
TEST_F(ModuleTest, ProfileDialogFrameSwapHidesTheAuthenticateChoiceAndRestoreKeepsItHidden) {
    build();
    pmPluginActive = 1;
    load();
    ASSERT_EQ(host::hooks().pluginInit(), 0);
    EXPECT_FALSE(gtk_widget_get_visible(pmAuthenticateLabel));
    EXPECT_FALSE(gtk_widget_get_visible(pmauthenticateCombo));
    EXPECT_NE(host::frame_entries(windows_.profileTable).second, nullptr);

    unload();
    expect_host_frame_in_place(windows_.profileTable, windows_.pmAuthFrame);
    EXPECT_FALSE(gtk_widget_get_visible(pmAuthenticateLabel));
    EXPECT_FALSE(gtk_widget_get_visible(pmauthenticateCombo));
}

TEST_F(ModuleTest, MainWindowWithoutAuthFrameFailsTheStartAndKeepsItsFrameThroughUnload) {
    host::WindowOptions options;
    // The option makes the lookup of the frame fail but leaves the frame in its cell, as the
    // child_at check further down shows.
    options.withAuthFrame = false;
    build(options);
    load();
    // Recording starts after the load, so the list holds what the start and the unload log.
    LogRecorder log;
    CaptureFd out(1);
    EXPECT_EQ(host::hooks().pluginInit(), -1);
    EXPECT_EQ(out.finish(), "WIDGET_GW_AUTH_FRAME not found .. \n********** could not get auth frame .. error\n");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Widget not found: authFrame"});
    EXPECT_EQ(host::child_at(windows_.mainTable, 0, 4), windows_.authFrame);

    unload();
    expect_host_frame_in_place(windows_.mainTable, windows_.authFrame);
    EXPECT_EQ(log.messages().size(), 1u) << "unload after a failed start is quiet";
}

TEST_F(ModuleTest, ProfileDialogWithoutItsFrameFailsTheStartAndLeavesTheDialogAsItWas) {
    host::WindowOptions options;
    options.withPmAuthFrame = false;
    build(options);
    pmPluginActive = 1;
    load();
    LogRecorder log;
    CaptureFd out(1);
    EXPECT_EQ(host::hooks().pluginInit(), -1);
    EXPECT_EQ(out.finish(), "WIDGET_GW_PM_AUTH_FRAME not found .. \n");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Widget not found: pmAuthframe"});
    // Both are still visible, so a failing start has to find its frame before it hides anything.
    EXPECT_TRUE(gtk_widget_get_visible(pmAuthenticateLabel));
    EXPECT_TRUE(gtk_widget_get_visible(pmauthenticateCombo));

    unload();
    expect_host_frame_in_place(windows_.profileTable, windows_.pmAuthFrame);
    EXPECT_TRUE(gtk_widget_get_visible(pmAuthenticateLabel));
}

// Unlike a missing frame, a missing table does not fail the start: pluginInit returns 0 and the
// host's frame stays where it is, because there is no table to swap it in.
TEST_F(ModuleTest, MainWindowWithoutMainTableKeepsTheHostFrameAndUnloadsSafely) {
    host::WindowOptions options;
    options.withMainTable = false;
    build(options);
    load();
    LogRecorder log;
    CaptureFd out(1);
    EXPECT_EQ(host::hooks().pluginInit(), 0);
    EXPECT_EQ(out.finish(), "WIDGET_GW_MAIN_TABLE not found .. \n");
    EXPECT_EQ(gwMaintable, nullptr);
    EXPECT_EQ(host::child_at(windows_.mainTable, 0, 4), windows_.authFrame);

    // The frame built without a table still answers the connect hook.
    char block[1024] = {};
    // 20 is the length of a block with four empty strings, the least the hook can return.
    EXPECT_GE(host::hooks().connect(block), 20);

    unload();
    expect_host_frame_in_place(windows_.mainTable, windows_.authFrame);
    // Compared after the unload, so a second warning from the restore would show up here too.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Widget not found: gwMainTable"});
}

TEST_F(ModuleTest, AuthenticationTableHasTheGraphicalRowOrder) {
    build();
    load();
    gpointer table = nullptr, lookup = nullptr;
    ASSERT_TRUE(g_module_symbol(module_, "ph1autharray", &table));
    ASSERT_TRUE(g_module_symbol(module_, "ph1get_authmethod", &lookup));
    const auto *rows = static_cast<const IkeAttributeEntry *>(table);
    EXPECT_EQ(rows[0].value, 1);
    EXPECT_STREQ(rows[0].keyword, "pre_shared_key");
    EXPECT_EQ(rows[1].value, 3);
    EXPECT_STREQ(rows[1].keyword, "rsasig");
    // The row with value -1 and an empty keyword ends the table.
    EXPECT_EQ(rows[2].value, -1);
    EXPECT_STREQ(rows[2].keyword, "");
    const auto byValue = reinterpret_cast<const char *(*)(int)>(lookup);
    EXPECT_STREQ(byValue(1), "pre_shared_key");
    EXPECT_STREQ(byValue(3), "rsasig");
    // 2 lies between the two known values but has no row, so the lookup gives a null pointer.
    EXPECT_EQ(byValue(2), nullptr);
}

std::set<std::string> map_exports() {
    std::ifstream map(TESSA_SOURCE_DIR "/gui/tessapane.map");
    std::set<std::string> names;
    // Takes a line that holds a single identifier and a semicolon. Braces, section labels and a
    // wildcard entry do not match, which leaves the exported names.
    const std::regex entry(R"(^\s*([A-Za-z_][A-Za-z0-9_]*);\s*$)");
    std::smatch m;
    for (std::string line; std::getline(map, line);)
        if (std::regex_match(line, m, entry)) names.insert(m[1]);
    return names;
}

std::set<std::string> defined_dynamic_symbols() {
    std::set<std::string> names;
    FILE *nm = popen("nm -D --defined-only '" TESSA_PANE_PATH "'", "r");
    // An empty set cannot pass for a match, as the calling test first asserts that the expected
    // set has entries.
    if (!nm) return names;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[256] = {};
        // nm prints address, type and name. The address is skipped and not counted by sscanf, so 2
        // means that type and name were both read.
        if (std::sscanf(line, "%*s %c %255s", &type, name) == 2) names.insert(name);
    }
    pclose(nm);
    return names;
}

TEST(ModuleExports, AreExactlyTheVersionScript) {
    const auto expected = map_exports();
    ASSERT_FALSE(expected.empty());
    // Equality works in both directions: a name missing from the module fails the test, and so
    // does an extra one that leaks out.
    EXPECT_EQ(defined_dynamic_symbols(), expected);
}

}  // namespace
}  // namespace tessa::test
