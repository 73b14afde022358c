#pragma once
// A web view placed over a window's own view, for outside content. It never
// gets the command channel and never opens windows of its own.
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
  std::function<void(const std::string& url)> on_new_window;
};

class ChildView {
 public:
  ~ChildView();
  const std::string& label() const { return label_; }
  void hide();
  void show();
  void set_rect(const Rect& rect);
  // Removes the view from its window; later calls do nothing.
  Result<void> close();

 private:
  friend Result<std::shared_ptr<ChildView>> child_view_create(Window& window, const ChildViewConfig& config);
  ChildView() = default;
  std::string label_;
  void* widget_ = nullptr;  // GtkWidget*, referenced while open
  std::function<void(const std::string&)> on_new_window_;
};

Result<std::shared_ptr<ChildView>> child_view_create(Window& window, const ChildViewConfig& config);

}  // namespace qm::shell
