#pragma once
// Resolution: turns an attached reader into one that can read the live game.
// The engine's globals are found by their byte patterns in the module image,
// the schema system behind one of them is walked into the schema index, and
// the string-token map is built from the built-in names and the schema's
// classes. Every call replaces the globals, the schema and the map whole.
#include "reader/core/reader_core.h"
#include "reader/core/module_image.h"

namespace qm::reader {

// Reads the module image and resolves from it. True when the schema now
// holds at least one class. Without a process or module it returns false
// at once, and an image of which nothing could be read leaves the reader
// as it was. The caller holds the reader's lock.
bool reader_resolve(ReaderCore& reader);

// The same for the attached game over an image already read (attach reads
// it once for the live reflection and for resolution).
bool reader_resolve_image(Attached& attachment, const ModuleImage& image);

}  // namespace qm::reader
