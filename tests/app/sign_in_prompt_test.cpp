// The question a sign-in without its state puts to the player, as the shell
// draws it over the main window under Xvfb: it names the account and
// Steam's, answers once with the button pressed (closing it is "don't
// keep"), and goes without an answer when withdrawn.
#include <gtk/gtk.h>

#include "app/sign_in_prompt.h"
#include "app_fixture.h"

namespace qm::app::test {
namespace {

// The question's dialogs now on screen.
std::vector<GtkWidget*> question_dialogs() {
  std::vector<GtkWidget*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next)
    if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
      found.push_back(GTK_WIDGET(at->data));
  g_list_free(toplevels);
  return found;
}

std::string secondary_text(GtkWidget* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "secondary-text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

TEST_F(AppTest, TheSignInQuestionNamesTheAccountsAndAnswersOnce) {
  auto host = sign_in_host_new(app());
  const backend::AccountToConfirm stranger{"999", "<b>Stranger</b>", 123};
  std::vector<bool> answers;
  auto record = [&](bool keep) { answers.push_back(keep); };

  struct Case {
    const char* what;
    std::function<void(GtkWidget*)> act;
    std::vector<bool> answers;
  };
  const Case cases[] = {
      {"Keep", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), 1); }, {true}},
      {"Don't keep", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), 0); }, {false}},
      {"closed", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT); }, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers.clear();
    auto withdraw = host->ask_to_keep(stranger, record);
    ASSERT_TRUE(pump_until([&] { return question_dialogs().size() == 1; }));
    GtkWidget* dialog = question_dialogs()[0];
    // Over the main window, which the question brought up.
    auto window = app().get_window(kMainWindowLabel);
    ASSERT_TRUE(window);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window->native_window()));
    const std::string text = secondary_text(dialog);
    EXPECT_NE(text.find("\u201C<b>Stranger</b>\u201D (Steam account 999)"), std::string::npos) << text;
    EXPECT_NE(text.find("signed in to account 123"), std::string::npos) << text;
    c.act(dialog);
    ASSERT_TRUE(pump_until([&] { return question_dialogs().empty(); }));
    withdraw();  // after the answer: nothing more happens
    pump_until_settled();
    EXPECT_EQ(answers, c.answers);
  }

  answers.clear();
  auto withdraw = host->ask_to_keep({"999", "", std::nullopt}, record);
  ASSERT_TRUE(pump_until([&] { return question_dialogs().size() == 1; }));
  EXPECT_NE(secondary_text(question_dialogs()[0]).find("not signed in to any account"), std::string::npos);
  withdraw();
  ASSERT_TRUE(pump_until([&] { return question_dialogs().empty(); }));
  pump_until_settled();
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace qm::app::test
