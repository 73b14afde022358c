/*
 * Asks the X server, over a connection opened for the one call, which outputs are in use and reads
 * their EDID property. monitor_names walks the outputs and hands those connected with a CRTC to
 * output_monitor_name, which leaves the decoding of the bytes to edid_monitor_name. The early
 * returns give back the map while it is still empty.
 */
#include "platform/monitor_names.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/edid.h"

namespace qm::platform {
namespace {

// The whole EDID with its extension blocks is at most 256 bytes on the
// outputs RandR reports; the name sits in the first 128.
constexpr long kEdidLongs = 64;

std::optional<std::string> output_monitor_name(Display* display, RROutput output, Atom edid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so 64 of them fetch up to 256 bytes.
  if (XRRGetOutputProperty(display, output, edid_atom, 0, kEdidLongs, False, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
    return std::nullopt;
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  // Format 8 means that items counts bytes, as the span below needs; owned frees the data on this
  // return too.
  if (!data || format != 8) return std::nullopt;
  return edid_monitor_name(std::span<const std::uint8_t>(data, items));
}

}  // namespace

std::map<std::string, std::string> monitor_names() {
  std::map<std::string, std::string> names;
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return names;
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display.get(), &event_base, &error_base)) return names;
  // Only an atom some output already carries can name an EDID.
  Atom edid_atom = XInternAtom(display.get(), RR_PROPERTY_RANDR_EDID, True);
  if (edid_atom == None) return names;
  // The Current call takes the configuration the server already holds, without making it probe the
  // outputs again, which can be slow.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get()));
  if (!resources) return names;
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(display.get(), resources, resources->outputs[i]);
    if (!info) continue;
    if (info->connection == RR_Connected && info->crtc != None) {
      if (auto name = output_monitor_name(display.get(), resources->outputs[i], edid_atom))
        names[std::string(info->name, info->nameLen)] = std::move(*name);
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(resources);
  return names;
}

}  // namespace qm::platform
