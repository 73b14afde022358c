/*
 * Shows a Prompt in one of two ways: as a message dialog of its own, or as a pane laid over a
 * window's content. In the dialog a choice's index serves as the GTK response id, which
 * on_response turns back into the choice to run. The signal connection holds the dialog's state
 * strongly and the returned function only weakly, so the state does not outlast the connection.
 * The pane keeps no such state: its buttons own their callbacks.
 */
#include "shell/prompt.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/window.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

// Shared by the dialog's signal and the withdrawal: whichever comes first
// ends it, the other finds it gone.
struct OpenDialog {
  // Null once the dialog is answered or withdrawn; whoever swaps it to null also destroys the
  // widget.
  GtkWidget* dialog = nullptr;
  Prompt prompt;
};

void on_response(GtkDialog*, gint response, gpointer data) {
  auto* open = static_cast<std::shared_ptr<OpenDialog>*>(data);
  // Destroying the dialog drops the connection and with it the other strong reference; this copy
  // keeps the choices alive until the chosen callback has returned.
  auto held = *open;
  if (!held->dialog) return;
  // GTK's own responses are negative. With two choices, 1 picks the second, while -4
  // (GTK_RESPONSE_DELETE_EVENT) falls back to 0.
  std::size_t index = response >= 0 && static_cast<std::size_t>(response) < held->prompt.choices.size()
                          ? static_cast<std::size_t>(response)
                          : 0;
  // Cleared before the callback runs, so a callback that calls the withdrawal function does not
  // destroy the widget twice.
  GtkWidget* dialog = std::exchange(held->dialog, nullptr);
  gtk_widget_destroy(dialog);
  if (!held->prompt.choices.empty() && held->prompt.choices[index].chosen) held->prompt.choices[index].chosen();
}

void free_open(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<OpenDialog>*>(data); }

GtkWidget* label_of(const std::string& text, bool headline) {
  GtkWidget* label = gtk_label_new(nullptr);
  // Plain text: a name from the network must not be read as markup.
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  if (headline) {
    PangoAttrList* attributes = pango_attr_list_new();
    // The list takes over each inserted attribute and the label holds its own reference to the
    // list, so only the list is released here.
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attributes, pango_attr_scale_new(PANGO_SCALE_LARGE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  return label;
}

}  // namespace

std::function<void()> prompt_dialog_show(Window* parent, Prompt prompt) {
  QM_ASSERT_MAIN_THREAD();
  GtkWindow* owner = parent && parent->native_window() ? GTK_WINDOW(parent->native_window()) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", prompt.headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.text.c_str());
  for (std::size_t i = 0; i < prompt.choices.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.choices[i].label.c_str(), static_cast<gint>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  gtk_window_set_title(GTK_WINDOW(dialog), prompt.headline.c_str());
  // Empties `prompt`, so the widgets above must already have their texts and buttons.
  auto open = std::make_shared<OpenDialog>(OpenDialog{dialog, std::move(prompt)});
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new std::shared_ptr<OpenDialog>(open), free_open,
                        GConnectFlags{});
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  std::weak_ptr<OpenDialog> weak = open;
  // May be called late or repeatedly: once the dialog was answered, or went with its parent, it
  // does nothing. Destroying emits no response, so no choice runs.
  return [weak] {
    auto held = weak.lock();
    if (!held || !held->dialog) return;
    gtk_widget_destroy(std::exchange(held->dialog, nullptr));
  };
}

void prompt_in_window_show(Window& window, Prompt prompt) {
  QM_ASSERT_MAIN_THREAD();
  auto* overlay = static_cast<GtkWidget*>(window.native_overlay());
  // Without an overlay nothing is shown and no callback runs.
  if (!overlay) return;
  GtkWidget* pane = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  // The window's own background, so nothing of the dead page shows through.
  gtk_style_context_add_class(gtk_widget_get_style_context(pane), "background");
  gtk_widget_set_halign(pane, GTK_ALIGN_FILL);
  gtk_widget_set_valign(pane, GTK_ALIGN_FILL);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(column, TRUE);
  gtk_box_pack_start(GTK_BOX(column), label_of(prompt.headline, true), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), label_of(prompt.text, false), FALSE, FALSE, 0);
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
  gtk_box_set_spacing(GTK_BOX(buttons), 12);
  for (PromptChoice& choice : prompt.choices) {
    GtkWidget* button = gtk_button_new_with_label(choice.label.c_str());
    // `prompt` ends with this call, so each callback moves to the heap and is deleted with its
    // button's connection.
    auto* chosen = new std::function<void()>(std::move(choice.chosen));
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
          // A click leaves the pane up, so the same callback can run again on the next one.
          if (auto* run = static_cast<std::function<void()>*>(data); *run) (*run)();
        }),
        chosen, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags{});
    gtk_container_add(GTK_CONTAINER(buttons), button);
  }
  gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 12);
  gtk_box_pack_start(GTK_BOX(pane), column, TRUE, TRUE, 0);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), pane);
  gtk_widget_show_all(pane);
}

}  // namespace qm::shell
