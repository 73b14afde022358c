#pragma once
// Puts a file on the desktop's clipboard the way file managers copy one, so
// a paste in a file manager, a chat program or a mail program receives the
// file itself. It owns the CLIPBOARD selection through the toolkit, which
// answers other programs' requests from the main loop: whatever another
// program had on the clipboard is replaced, in every format.
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// Offers `file_uri` (a file:// URI) as "text/uri-list" (the URI and CRLF)
// and "x-special/gnome-copied-files" ("copy\n" and the URI), and lets a
// clipboard manager keep the entry after the program ends. Main thread only,
// with the toolkit running. Fails with the reason when there is no display
// or the display refuses the selection.
Result<void> clipboard_put_file(std::string_view file_uri);

}  // namespace qm::platform
