#pragma once
// A web view placed over a window's own view, for outside content. It never
// gets the command channel and never opens windows of its own. Main thread
// only; every call on a closed view fails.
#include <functional>
#include <memory>
#include <string>

#include "shell/window.h"
#include "util/result.h"

namespace qm::shell {

struct ChildViewConfig {
  std::string label;
  std::string url;
  Rect rect;  // relative to the window's content
  // A page asked for a new window; `user_gesture` tells whether the user's
  // own click or key press led to it. The window is refused either way.
  std::function<void(const std::string& url, bool user_gesture)> on_new_window;
};

class ChildView {
 public:
  ~ChildView();
  const std::string& label() const { return label_; }
  Result<void> hide();
  Result<void> show();
  // Logical pixels from the window content's top-left corner.
  Result<void> move_to(double x, double y);
  Result<void> resize(double width, double height);
  Result<void> navigate(const std::string& url);
  Result<std::string> current_url() const;
  // The window the view lies in: its scale factor, and its content's size in
  // physical pixels.
  Result<double> window_scale_factor() const;
  Result<std::pair<double, double>> window_inner_size_physical() const;
  // Removes the view from its window; later calls fail, except a second
  // close, which does nothing.
  Result<void> close();

 private:
  friend Result<std::shared_ptr<ChildView>> child_view_create(Window& window, const ChildViewConfig& config);
  ChildView() = default;
  Result<void*> widget() const;
  std::string label_;
  void* widget_ = nullptr;  // GtkWidget*, referenced while open
  std::function<void(const std::string&, bool)> on_new_window_;
};

Result<std::shared_ptr<ChildView>> child_view_create(Window& window, const ChildViewConfig& config);

}  // namespace qm::shell
