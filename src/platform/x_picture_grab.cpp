/*
 * Copies an area of the screen or one window's picture into shared memory in two steps. request()
 * follows the window if there is one, makes the buffer large enough and sends the image and
 * pointer requests; collect() takes both answers, draws the pointer over the pixels and lends them
 * out. answered() may fetch the answers early, in which case they wait in the buffer for
 * collect(). Each buffer has its own segment and pending request, while the connection, the
 * window's place and its pixmap are shared in State.
 */
#include "platform/x_picture_grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace qm::platform {

namespace {

// XCB allocates replies with malloc, so free() must release them. A null reply is fine: unique_ptr
// skips its deleter then.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply_of(T* raw) {
  return Reply<T>(raw, &std::free);
}

// One shared-memory segment the server copies into, with the request on it.
struct Buffer {
  int shmid = -1;
  std::uint8_t* addr = nullptr;
  xcb_shm_seg_t seg = 0;
  // Size of the segment in bytes; it stays 0 until both this process and the server have attached
  // it.
  std::size_t capacity = 0;
  // True from a sent request until its answers are collected or discarded.
  bool pending = false;
  xcb_shm_get_image_cookie_t image{};
  bool cursor_asked = false;
  xcb_xfixes_get_cursor_image_cookie_t cursor{};
  // Answers taken early by answered(), which collect() then uses.
  bool image_in = false, cursor_in = false;
  // The early answers belong to the buffer until collect() takes them over or discard() frees
  // them. A refused image leaves image_reply null and image_error set.
  xcb_shm_get_image_reply_t* image_reply = nullptr;
  xcb_generic_error_t* image_error = nullptr;
  xcb_xfixes_get_cursor_image_reply_t* cursor_reply = nullptr;
  XArea area;  // what was asked for, on the root window
};

}  // namespace

struct XPictureGrab::State {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  std::uint32_t screen_width = 0, screen_height = 0;
  bool xfixes = false;
  std::array<Buffer, kBuffers> buffers;

  // The window's; 0 for an area of the screen.
  xcb_window_t window = 0;
  bool composite = false;
  // Names the window's picture as it was at one size. After a resize the id still refers to the
  // old picture, so window_follow() must name a new one.
  xcb_pixmap_t pixmap = 0;
  bool stale = true;   // size, place or mapping changed since the pixmap was named
  bool gone = false;
  XArea area;          // the area on the root, or the window's place there
  std::uint32_t border = 0;  // the window's border, which its pixmap includes

  ~State() {
    // The buffers and the pixmap go first, since giving them back needs the open connection.
    for (Buffer& b : buffers) release(b);
    if (pixmap) xcb_free_pixmap(c, pixmap);
    if (c) xcb_disconnect(c);
  }

  // Drops an answer nobody collected.
  void discard(Buffer& b) {
    if (!b.pending) return;
    // Fetching the reply also waits until the server has finished writing, so the segment can then
    // be reused or detached.
    std::free(b.image_in ? b.image_reply : xcb_shm_get_image_reply(c, b.image, nullptr));
    std::free(b.image_error);
    if (b.cursor_asked) std::free(b.cursor_in ? b.cursor_reply : xcb_xfixes_get_cursor_image_reply(c, b.cursor, nullptr));
    forget(b);
  }

  // The request and its early answers are done with.
  static void forget(Buffer& b) {
    // Frees nothing: the caller must have freed the answers or taken them over before the pointers
    // are cleared.
    b.pending = b.image_in = b.cursor_in = false;
    b.image_reply = nullptr;
    b.image_error = nullptr;
    b.cursor_reply = nullptr;
  }

  void release(Buffer& b) {
    // An outstanding copy has to finish before its memory is detached.
    discard(b);
    if (b.seg) xcb_shm_detach(c, b.seg);
    if (b.addr) ::shmdt(b.addr);
    b = Buffer{};
  }

  Result<void> reserve(Buffer& b, std::size_t bytes) {
    // Segments grow but do not shrink: one made for 1920x1080 (8294400 bytes) is kept when the
    // window drops to 1280x720 (3686400 bytes).
    if (b.capacity >= bytes) return Ok();
    release(b);
    b.shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (b.shmid < 0) return Errf("shmget: {}", std::strerror(errno));
    void* addr = ::shmat(b.shmid, nullptr, 0);
    // shmat() reports failure as the address -1, not as null.
    if (addr == reinterpret_cast<void*>(-1)) {
      ::shmctl(b.shmid, IPC_RMID, nullptr);
      return Errf("shmat: {}", std::strerror(errno));
    }
    b.addr = static_cast<std::uint8_t*>(addr);
    b.seg = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, b.seg, b.shmid, 0));
    // Attached on both sides, the segment goes away with its last user.
    ::shmctl(b.shmid, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      // The server never attached this id, so it is cleared to keep release() from detaching it.
      b.seg = 0;
      release(b);
      return Err(std::string("the X server cannot attach shared memory"));
    }
    b.capacity = bytes;
    return Ok();
  }

  // Follows the window: its size, its place on the screen and, with
  // Composite, a freshly named pixmap after each change.
  void window_follow() {
    // Takes the events that have arrived without waiting for more. The round trips to the server
    // below are made only after a change.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: stale = true; break;
        case XCB_DESTROY_NOTIFY: gone = true; break;
      }
      std::free(event);
    }
    if (!stale || gone) return;
    auto geometry = reply_of(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // Translates the corner inside the border, so the area covers the window's contents without
    // its border.
    auto place = reply_of(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!geometry || !place) {
      gone = true;
      return;
    }
    area = {place->dst_x, place->dst_y, geometry->width, geometry->height};
    border = geometry->border_width;
    if (composite) {
      if (pixmap) xcb_free_pixmap(c, pixmap);
      pixmap = xcb_generate_id(c);
      // Sent unchecked: a failure, as for an unmapped window, arrives as an event of type 0 that
      // the loop above drops. The image request on that pixmap then fails too, and collect() marks
      // the window stale for another try.
      xcb_composite_name_window_pixmap(c, window, pixmap);
    }
    stale = false;
  }

  // The part of `a` that lies on the screen.
  XArea on_screen(XArea a) const {
    // Worked out in 64 bits so that x plus width cannot overflow. With x -100 and width 300 the
    // edges are 0 and 200, which leaves 200 columns from 0.
    const std::int64_t x0 = std::max<std::int64_t>(a.x, 0), y0 = std::max<std::int64_t>(a.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.width, screen_width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.height, screen_height);
    // No overlap gives an area of width 0, which the callers test for.
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::uint32_t>(x1 - x0),
            static_cast<std::uint32_t>(y1 - y0)};
  }
};

namespace {

// The pointer's picture (premultiplied ARGB) laid over the grab.
void cursor_draw(const xcb_xfixes_get_cursor_image_reply_t& cursor, const std::uint32_t* argb, const XArea& area,
                 std::uint8_t* pixels, std::uint32_t stride) {
  // The pointer's position is that of its hot spot on the root. With the pointer at 500, hot spot
  // 4 and an area starting at 400, the image begins at column 96; a negative start is clipped
  // pixel by pixel below.
  const std::int32_t left = cursor.x - cursor.xhot - area.x, top = cursor.y - cursor.yhot - area.y;
  for (std::int32_t row = 0; row < cursor.height; ++row) {
    const std::int32_t y = top + row;
    if (y < 0 || y >= static_cast<std::int32_t>(area.height)) continue;
    for (std::int32_t col = 0; col < cursor.width; ++col) {
      const std::int32_t x = left + col;
      if (x < 0 || x >= static_cast<std::int32_t>(area.width)) continue;
      const std::uint32_t p = argb[row * cursor.width + col];
      const std::uint32_t alpha = p >> 24;
      if (alpha == 0) continue;
      std::uint8_t* d = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t s = (p >> (8 * k)) & 0xff;
        // The colour is already multiplied by alpha, so only the pixel below is scaled. Colour 64
        // with alpha 128 over 200 gives 64 + 200 * 127 / 255 = 163. The fourth byte is left as it
        // was.
        d[k] = static_cast<std::uint8_t>(s + d[k] * (255 - alpha) / 255);
      }
    }
  }
}

// Opens the connection, picks the default screen and checks the extensions. On each error return
// the State destructor closes the connection.
Result<std::unique_ptr<XPictureGrab::State>> connect() {
  auto state = std::make_unique<XPictureGrab::State>();
  int screen_number = 0;
  state->c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(state->c)) return Err(std::string("cannot open the X display"));
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(state->c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.data) return Err(std::string("the X display has no screen"));
  state->root = it.data->root;
  state->screen_width = it.data->width_in_pixels;
  state->screen_height = it.data->height_in_pixels;
  auto shm = reply_of(xcb_shm_query_version_reply(state->c, xcb_shm_query_version(state->c), nullptr));
  if (!shm) return Err(std::string("the X server offers no shared memory (MIT-SHM)"));
  auto xfixes = reply_of(xcb_xfixes_query_version_reply(
      state->c, xcb_xfixes_query_version(state->c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
  // XFixes is optional: without it the pictures simply lack the pointer. The version query also
  // has to come before other XFixes requests.
  state->xfixes = xfixes && xfixes->major_version >= 1;
  return state;
}

}  // namespace

XPictureGrab::XPictureGrab(std::unique_ptr<State> state) : state_(std::move(state)) {}
XPictureGrab::~XPictureGrab() = default;

Result<std::unique_ptr<XPictureGrab>> XPictureGrab::screen_area(XArea area) {
  std::unique_ptr<State> state = TRY(connect());
  // Clipped once, here; request() uses this area unchanged for every grab.
  state->area = state->on_screen(area);
  if (state->area.width == 0) return Err(std::string("the area lies outside the X screen"));
  state->stale = false;
  return std::unique_ptr<XPictureGrab>(new XPictureGrab(std::move(state)));
}

Result<std::unique_ptr<XPictureGrab>> XPictureGrab::window(std::uint32_t window) {
  std::unique_ptr<State> state = TRY(connect());
  State& s = *state;
  s.window = window;
  // Selected before the geometry is first read, so a later move, resize or unmapping is seen as an
  // event. The checked request also shows whether the window exists.
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error =
          xcb_request_check(s.c, xcb_change_window_attributes_checked(s.c, window, XCB_CW_EVENT_MASK, &events))) {
    std::free(error);
    return Errf("window {:#x} is gone", window);
  }
  auto composite = reply_of(xcb_composite_query_version_reply(
      s.c, xcb_composite_query_version(s.c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr));
  // Naming a window's pixmap needs Composite 0.2 or later.
  if (composite && (composite->major_version > 0 || composite->minor_version >= 2)) {
    // A compositing window manager has redirected the window already (the
    // request then fails); either way the server keeps its picture.
    std::free(xcb_request_check(s.c, xcb_composite_redirect_window_checked(s.c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    s.composite = true;
  }
  return std::unique_ptr<XPictureGrab>(new XPictureGrab(std::move(state)));
}

const char* XPictureGrab::method() const {
  if (!state_->window) return "screen area";
  return state_->composite ? "composite" : "screen area";
}

// Reports no failure itself: on an early return the buffer is not pending, and collect() then
// gives the error.
void XPictureGrab::request(std::size_t index) {
  State& s = *state_;
  Buffer& b = s.buffers[index % kBuffers];
  // If the last picture was not collected, this waits for its answer, because the server may still
  // be writing into the segment.
  s.discard(b);
  if (s.window) s.window_follow();
  if (s.gone) return;
  XArea area = s.area;
  xcb_drawable_t from = s.root;
  if (s.window && s.composite) {
    from = s.pixmap;
    // The pixmap starts at the outer edge of the border, so the contents begin at (border,
    // border): with a border of 2, at (2, 2).
    area = {static_cast<std::int32_t>(s.border), static_cast<std::int32_t>(s.border), s.area.width, s.area.height};
  } else if (s.window) {
    // An image request that reaches past the root window is refused, so the window's area is cut
    // to the screen.
    area = s.on_screen(s.area);
  }
  if (area.width == 0 || area.height == 0) return;
  if (!s.reserve(b, std::size_t{area.width} * area.height * 4)) return;
  b.image = xcb_shm_get_image(s.c, from, static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                              static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, b.seg, 0);
  b.cursor_asked = s.xfixes;
  if (s.xfixes) b.cursor = xcb_xfixes_get_cursor_image(s.c);
  // Where the picture lies on the screen, for the pointer.
  b.area = s.window && s.composite ? XArea{s.area.x, s.area.y, area.width, area.height} : area;
  b.pending = true;
  // Without the flush the requests could stay in XCB's output buffer, and answered() would go on
  // polling for a reply nobody was asked for.
  xcb_flush(s.c);
}

bool XPictureGrab::answered(std::size_t index) {
  State& s = *state_;
  Buffer& b = s.buffers[index % kBuffers];
  if (!b.pending) return true;
  if (!b.image_in) {
    void* reply = nullptr;
    // A finished poll hands the reply over for good, so it must be stored. It also counts as
    // finished when the server sent an error, with reply null.
    if (!xcb_poll_for_reply(s.c, b.image.sequence, &reply, &b.image_error)) return false;
    b.image_reply = static_cast<xcb_shm_get_image_reply_t*>(reply);
    b.image_in = true;
  }
  if (b.cursor_asked && !b.cursor_in) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(s.c, b.cursor.sequence, &reply, &error)) return false;
    // A failed pointer request does not spoil the grab; the null reply makes collect() skip the
    // drawing.
    std::free(error);
    b.cursor_reply = static_cast<xcb_xfixes_get_cursor_image_reply_t*>(reply);
    b.cursor_in = true;
  }
  return true;
}

Result<XPicture> XPictureGrab::collect(std::size_t index) {
  State& s = *state_;
  Buffer& b = s.buffers[index % kBuffers];
  if (!b.pending) {
    if (s.gone) return Errf("window {:#x} is gone", s.window);
    return Err(std::string("no picture was asked for"));
  }
  xcb_generic_error_t* error = b.image_error;
  // Waits for the server unless answered() has already fetched the reply.
  auto image = reply_of(b.image_in ? b.image_reply : xcb_shm_get_image_reply(s.c, b.image, &error));
  auto cursor = reply_of(!b.cursor_asked ? nullptr
                         : b.cursor_in   ? b.cursor_reply
                                         : xcb_xfixes_get_cursor_image_reply(s.c, b.cursor, nullptr));
  // The two smart pointers own the answers now; clearing the buffer's copies keeps a later
  // discard() from freeing them again.
  State::forget(b);
  if (!image) {
    const int code = error ? error->error_code : 0;
    std::free(error);
    // An unmapped window has no picture until it is mapped again.
    s.stale = true;
    return Errf("the X server gave no picture (error {})", code);
  }
  // Four bytes a pixel is what 24- and 32-bit visuals give; other depths
  // are not taken.
  if (image->depth != 24 && image->depth != 32) return Errf("pictures of depth {} are not taken", image->depth);
  // The pixels are not copied: they stay in the buffer's segment, which the next request() into it
  // may overwrite or replace. Rows are packed, so a width of 1366 gives a stride of 5464.
  XPicture picture{b.addr, b.area.width, b.area.height, b.area.width * 4};
  if (cursor)
    cursor_draw(*cursor, xcb_xfixes_get_cursor_image_cursor_image(cursor.get()), b.area, b.addr, picture.stride);
  return picture;
}

}  // namespace qm::platform
