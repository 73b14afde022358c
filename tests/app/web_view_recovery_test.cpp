// The main window's web process killed under Xvfb, as a crash or a full
// disk ends it: the page comes back in a new process by itself; killed
// again within the minute, the window shows the shell's own message with
// Restart and Exit, and Exit ends the program.
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include "app/web_view_recovery.h"
#include "app_fixture.h"
#include "support/proc_state.h"

namespace qm::app::test {
namespace {
using namespace std::chrono_literals;

// The kernel's name of WebKit's web process (its first 15 bytes).
constexpr const char* kWebProcess = "WebKitWebProces";

// What the page answers `script`, once a web process has it; nothing when
// no answer came (no page, or no process to run it).
std::optional<std::string> page_answer(shell::Window& window, const char* script) {
  struct Wait {
    bool done = false;
    std::optional<std::string> answer;
  };
  // Shared with the callback, which may come after the wait gave up.
  auto wait = std::make_shared<Wait>();
  auto* view = static_cast<WebKitWebView*>(window.native_web_view());
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Wait>> held(static_cast<std::shared_ptr<Wait>*>(data));
        Wait& w = **held;
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          gchar* text = jsc_value_to_string(value);
          w.answer = text;
          g_free(text);
          g_object_unref(value);
        }
        if (error) g_error_free(error);
        w.done = true;
      },
      new std::shared_ptr<Wait>(wait));
  (void)pump_until([&] { return wait->done; }, 5s);
  return wait->answer;
}

// A page of the app's own scheme for the main window, served while the
// test runs (the test shell serves none).
class ServedPage {
 public:
  ServedPage() : core_(the_shell().builder.core()), before_(core_->assets) {
    core_->assets = [](std::string_view) -> std::optional<shell::AssetResponse> {
      return shell::AssetResponse{"<!doctype html><title>Served page</title><p>The page.</p>", "text/html", {}, 200};
    };
  }
  ~ServedPage() { core_->assets = before_; }

 private:
  std::shared_ptr<shell::AppCore> core_;
  shell::AssetHandler before_;
};

// The page, loaded: the blank page a view may fall back to has no title.
bool page_loaded(shell::Window& window) {
  return page_answer(window, "document.readyState") == "complete" && !page_answer(window, "document.title").value_or("").empty();
}

// The web processes of this test program: the main window's is the only
// view there is.
pid_t only_web_process() {
  std::vector<pid_t> running;
  (void)pump_until([&] { return (running = qm::test::children_named(kWebProcess)).size() == 1; });
  return running.size() == 1 ? running[0] : -1;
}

void collect_buttons(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  if (GTK_IS_BUTTON(widget)) out.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) collect_buttons(GTK_WIDGET(child->data), out);
    g_list_free(children);
  }
}

// The labels of the buttons the shell draws over the page, and a click on one.
std::vector<std::string> shell_buttons(shell::Window& window) {
  std::vector<GtkWidget*> buttons;
  collect_buttons(static_cast<GtkWidget*>(window.native_overlay()), buttons);
  std::vector<std::string> labels;
  for (GtkWidget* button : buttons)
    if (gtk_widget_get_mapped(button)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
  return labels;
}
void click_shell_button(shell::Window& window, std::string_view label) {
  std::vector<GtkWidget*> buttons;
  collect_buttons(static_cast<GtkWidget*>(window.native_overlay()), buttons);
  for (GtkWidget* button : buttons)
    if (label == gtk_button_get_label(GTK_BUTTON(button))) gtk_button_clicked(GTK_BUTTON(button));
}

TEST_F(AppTest, AKilledWebProcessBringsThePageBackThenGivesTheShellsMessage) {
  ServedPage served;
  auto window = main_window_show_or_build(app());
  ASSERT_TRUE(window);
  main_window_reveal(app(), "test");
  ASSERT_TRUE(pump_until([&] { return window->is_visible() && page_loaded(*window); }));
  const std::string page = window->current_url();

  const pid_t first = only_web_process();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(pump_until([&] { return log().count("the main window's web process ended; loading the interface again") == 1; }));
  ASSERT_TRUE(pump_until([&] { return page_loaded(*window); }, 30s)) << "the page did not come back";
  EXPECT_EQ(page_answer(*window, "location.href"), page);
  EXPECT_TRUE(window->web_process_alive());
  const pid_t second = only_web_process();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(shell_buttons(*window).empty());
  // The same window, never rebuilt.
  EXPECT_EQ(app().get_window(kMainWindowLabel), window);

  // Within the minute: no second reload, the shell's message instead.
  ASSERT_EQ(::kill(second, SIGKILL), 0);
  ASSERT_TRUE(pump_until([&] { return shell_buttons(*window) == std::vector<std::string>{"Restart", "Exit"}; }))
      << "no message with Restart and Exit";
  EXPECT_EQ(log().count("the main window's web process ended; loading the interface again"), 1u);
  const std::size_t exits = test_shell().exits().size();
  click_shell_button(*window, "Exit");
  ASSERT_TRUE(pump_until([&] { return test_shell().exits().size() == exits + 1; }));
  EXPECT_EQ(test_shell().exits().back(), 0);
}

// Once the minute has passed, a web process that ends again is reloaded again.
TEST_F(AppTest, AWebProcessEndingAfterTheSpacingIsReloadedAgain) {
  ServedPage served;
  set_web_reload_spacing(app(), 0ms);
  auto window = main_window_show_or_build(app());
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return page_loaded(*window); }));
  for (int round = 1; round <= 2; ++round) {
    const pid_t process = only_web_process();
    ASSERT_GT(process, 0) << round;
    ASSERT_EQ(::kill(process, SIGKILL), 0);
    ASSERT_TRUE(pump_until([&] {
      return log().count("the main window's web process ended; loading the interface again") ==
             static_cast<std::size_t>(round);
    }));
    ASSERT_TRUE(pump_until([&] { return page_loaded(*window); }, 30s)) << round;
  }
  EXPECT_TRUE(shell_buttons(*window).empty());
}

}  // namespace
}  // namespace qm::app::test
