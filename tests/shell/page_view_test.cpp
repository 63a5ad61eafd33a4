// The bridge as the page sees it, through a real web view: run under a display (Xvfb).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "dialog_player.h"
#include "fake_save_dialog.h"
#include "lib/dispatcher.h"
#include "page_script.h"
#include "shell/gtk_open_dialog.h"
#include "shell/gtk_save_dialog.h"
#include "shell/page_view.h"
#include "support/temp_dir.h"

namespace {

using shell_test::spin_until;

// Puts a real web view in an offscreen window and connects its bridge to a dispatcher with a fake
// save dialog, the native open dialog and an opener that only records. The members are declared in
// order of dependence: the dispatcher takes the dialogs and the opener, and the bridge takes the
// dispatcher, so each is built after what it uses and destroyed before it.
class PageView : public testing::Test {
protected:
    void SetUp() override {
        window_ = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
        view_ = shell::create_page_view(bridge_, open_url_);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
    }
    void TearDown() override { gtk_widget_destroy(window_); }

    // Hands the markup over directly with base_uri as its address, so a test can give the page the
    // application's origin or another one without serving anything. The handler is connected
    // before the load begins, so that the finish cannot be missed.
    void load(const char* base_uri, const char* html = "<!doctype html><p>bridge test</p>") {
        bool finished = false;
        const gulong handler = g_signal_connect(view_, "load-changed",
                                                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                                    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                                                }),
                                                &finished);
        webkit_web_view_load_html(view_, html, base_uri);
        ASSERT_TRUE(spin_until([&] { return finished; })) << "page did not load";
        // The handler points at the local flag; left connected, a later load would write to it
        // after this call has returned.
        g_signal_handler_disconnect(view_, handler);
    }

    std::string run(const std::string& body) { return shell_test::run_script(view_, body); }

    /// A primary-button click with `modifiers` held, as the toolkit delivers it.
    void click(int x, int y, guint modifiers) {
        // Clicks a second apart in event time, so that no two of them make a double click.
        static guint32 time = 0;
        // Event time is in milliseconds: the first click is stamped 1000, the next 2000, and the
        // count keeps rising from one test to the next.
        time += 1000;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
        // The motion comes first, so the pointer is already over the link when the button goes
        // down.
        for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            if (type == GDK_MOTION_NOTIFY) {
                // gdk_event_free drops a reference to the event's window, so the event must be
                // given one of its own.
                event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view_))));
                event->motion.x = x;
                event->motion.y = y;
                event->motion.state = modifiers;
                event->motion.time = time;
            } else {
                event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view_))));
                event->button.x = x;
                event->button.y = y;
                event->button.button = 1;
                event->button.time = time;
                // An event's state describes the moment just before it: button 1 is not yet held
                // at the press but is held at the release.
                event->button.state = modifiers | (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
            }
            gdk_event_set_device(event, pointer);
            gtk_widget_event(GTK_WIDGET(view_), event);
            gdk_event_free(event);
        }
    }

    /// Posts one message the way the page does and reports how its promise settled.
    std::string post(const std::string& message) {
        // The message is pasted in as script source, so callers may write unquoted keys. The
        // answer arrives as JSON text and is parsed here, then run() turns the whole outcome back
        // into text: the version call gives {"value":"0.1.6"}, a rejection {"error":"..."}.
        return run("try { return {value: JSON.parse(await window.webkit.messageHandlers.moravelle.postMessage(" +
                   message + "))}; } catch (e) { return {error: e instanceof Error ? e.message : String(e)}; }");
    }

    shell_test::FakeSaveDialog dialog_;
    shell::GtkOpenDialog open_dialog_;
    std::vector<std::string> opened_;
    // Records the address and reports success, so no browser is started and tests can compare what
    // would have been opened.
    lib::UrlOpener open_url_ = [this](const std::string& url) {
        opened_.push_back(url);
        return std::expected<void, std::string>();
    };
    lib::Dispatcher dispatcher_{
        lib::Services{.link = nullptr, .save_dialog = &dialog_, .open_dialog = &open_dialog_, .open_url = open_url_},
        2};
    shell::Bridge bridge_{dispatcher_};
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

TEST_F(PageView, PromisesResolveWithResultsAndRejectWithTheErrorText) {
    load("moravelle://app/index.html");
    EXPECT_EQ(post(R"({cmd: "app_version", args: {}})"), R"({"value":"0.1.6"})");
    // Records keep their member order on the way to the page.
    EXPECT_EQ(post(R"({cmd: "save_pdf_report", args: {defaultFileName: "a.pdf", bytes: [37]}})"),
              R"({"value":{"saved":false,"path":null}})");
    // A command that has nothing to report still resolves, with null.
    EXPECT_EQ(post(R"({cmd: "open_url", args: {url: "https://example.com"}})"), R"({"value":null})");
    EXPECT_EQ(post(R"({cmd: "no_such_command", args: {}})"), R"({"error":"Command no_such_command not found"})");
    EXPECT_EQ(post(R"("ensure_app_db")"),
              R"({"error":"Malformed bridge message: expected {\"cmd\": text, \"args\": object}"})");
}

TEST_F(PageView, AnswersFromWorkersReachThePage) {
    load("moravelle://app/index.html");
    // Async commands answer from the pool; each promise settles, in any order.
    const std::string result = run(R"(
        const post = (cmd, args) => window.webkit.messageHandlers.moravelle.postMessage({cmd, args})
            .then(() => "resolved", (e) => e instanceof Error ? e.message : String(e));
        return await Promise.all([
            post("sync_omron_device", {}), post("pair_omron_device", {bleId: "x"}),
            post("app_version", {}), post("sync_omron_person_device", {})]);)");
    // Promise.all lists results in the order of the calls, whichever settles first, so the
    // expected text is fixed. Each device call lacks an argument, and the error text names both,
    // which ties every answer to its call.
    EXPECT_EQ(result, R"(["Missing required argument 'bleId' for command 'sync_omron_device'",)"
                      R"("Missing required argument 'deviceIdentifier' for command 'pair_omron_device'","resolved",)"
                      R"("Missing required argument 'personId' for command 'sync_omron_person_device'"])");
}

// The message handler exists on this page too; the refusal comes back as a rejected promise with a
// text, not as silence.
TEST_F(PageView, ContentOutsideThePageOriginIsNotAnswered) {
    load("about:blank");
    EXPECT_EQ(post(R"({cmd: "app_version", args: {}})"),
              R"({"error":"Calls are accepted only from the application's own page."})");
}

TEST_F(PageView, ThePageCannotNavigateAway) {
    load("moravelle://app/index.html");
    std::vector<std::string> started;
    // Connected after the page has loaded, so the page's own start is not recorded.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer out) {
                         if (event == WEBKIT_LOAD_STARTED)
                             static_cast<std::vector<std::string>*>(out)->emplace_back(webkit_web_view_get_uri(view));
                     }),
                     &started);
    for (const char* target : {"https://example.com/", "moravelle://other/index.html", "file:///etc/hostname"}) {
        run(std::string("location.href = '") + target + "'; return 0;");
        // A navigation the view allowed would start loading within this time.
        const gint64 settle = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
        // Ends at the first started load or after half a second, so the three refused targets
        // together take about 1.5 seconds.
        spin_until([&] { return g_get_monotonic_time() > settle || !started.empty(); });
        EXPECT_TRUE(started.empty()) << target << " started loading";
        EXPECT_STREQ(webkit_web_view_get_uri(view_), "moravelle://app/index.html") << target;
        started.clear();
    }
    // The page and its bridge still work after the refused attempts.
    EXPECT_EQ(post(R"({cmd: "app_version", args: {}})"), R"({"value":"0.1.6"})");
}

TEST_F(PageView, ReportIsSavedWhereTheUserChoseInTheNativeDialog) {
    load("moravelle://app/index.html");
    const testing_support::TempDir temp;
    const std::filesystem::path& folder = temp.path();
    shell::GtkSaveDialog native;
    // The dispatcher already holds the address of dialog_, so the native dialog is placed behind
    // the fake instead of taking its place.
    dialog_.forward_to = &native;
    shell_test::DialogScript user;
    user.accept = true;
    user.folder = folder.string();
    // Must be arranged before the call: post() does not return until the dialog has been answered.
    shell_test::play_next_dialog(user);

    // The dialog runs its own loop inside the page's call; the promise still settles once.
    const std::string answer =
        post(R"({cmd: "save_pdf_report", args: {defaultFileName: "r.pdf", bytes: [37, 80, 68, 70]}})");
    // The page suggested r.pdf, so this name shows that the choice made in the dialog decides
    // where the file goes.
    const std::filesystem::path written = folder / "picked.pdf";
    // Both sides are compared as parsed values, so the order of members does not matter here.
    EXPECT_EQ(nlohmann::json::parse(answer),
              nlohmann::json({{"value", {{"saved", true}, {"path", written.string()}}}}));
    std::ifstream in(written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF");
}

TEST_F(PageView, AReadingsFileIsChosenInTheNativeDialogAndItsTextReachesThePage) {
    load("moravelle://app/index.html");
    const testing_support::TempDir temp;
    const std::string text = "date,sys,dia,pulse\n2025-03-01 08:00,120,80,60\n";
    // The unnamed stream closes at the end of the statement, so the whole text is on disk before
    // the dialog looks for the file.
    std::ofstream(temp / "ann.csv") << text;
    shell_test::DialogScript user;
    user.accept = true;
    user.folder = temp.path().string();
    user.pick = "ann.csv";
    shell_test::play_next_dialog(user);

    const std::string answer = post(R"({cmd: "open_readings_csv", args: {}})");
    EXPECT_EQ(nlohmann::json::parse(answer),
              nlohmann::json({{"value", {{"path", (temp / "ann.csv").string()}, {"text", text}}}}));
    // The player fills in the title while the dialog is up, which is why user is read again after
    // the call.
    EXPECT_EQ(user.title, "Import Readings from CSV");
}

// The links are 40 pixels high and start at 0, 100 and 200, so clicks at y 20, 120 and 220 hit
// their middles. All three fit in the 300 pixel window.
TEST_F(PageView, QualifyingLinkClicksGoToTheOpener) {
    load("moravelle://app/index.html", R"(<!doctype html><style>a { position: fixed; left: 0; width: 200px;
        height: 40px; display: block; }</style>
        <a href="https://example.com/new" target="_blank" style="top: 0">new window</a>
        <a href="https://example.com/same" style="top: 100px">same window</a>
        <a href="https://example.com/sentinel" target="_blank" style="top: 200px">sentinel</a>)");
    run("return 0;");  // laid out
    // The same-window link at 120 opens only with Control or Shift held. The new-window link at 20
    // opens on a plain click and is refused with Alt (GDK_MOD1_MASK) or Meta.
    const struct {
        int y;
        guint modifiers;
        const char* opened;  // nothing: the click is refused
    } cases[] = {
        {20, 0, "https://example.com/new"},
        {120, GDK_CONTROL_MASK, "https://example.com/same"},
        {120, GDK_SHIFT_MASK, "https://example.com/same"},
        {120, 0, nullptr},
        {20, GDK_MOD1_MASK, nullptr},
        {20, GDK_META_MASK, nullptr},
    };
    for (const auto& c : cases) {
        opened_.clear();
        click(50, c.y, c.modifiers);
        // A refused click leaves no trace; a plain click on another new-window link after it,
        // decided in order, shows that it was decided.
        if (c.opened == nullptr) click(50, 220, 0);
        ASSERT_TRUE(spin_until([&] { return !opened_.empty(); })) << c.y << "/" << c.modifiers;
        // Comparing the whole list matters for refused clicks: had one been opened, its address
        // would stand before the sentinel's or in its place.
        EXPECT_EQ(opened_, std::vector<std::string>{c.opened != nullptr ? c.opened : "https://example.com/sentinel"})
            << c.y << "/" << c.modifiers;
        EXPECT_STREQ(webkit_web_view_get_uri(view_), "moravelle://app/index.html");
    }
}

}  // namespace
