/*
 * Turns a ReaderError into text in two forms: a sentence for the user and a structural form for
 * debug logs. Both choose by kind and print just the fields that the kind's factory fills.
 */
#include "reader/memory/reader_error.h"

#include <fmt/format.h>

#include "util/text.h"

namespace qm::reader {
namespace {

using Kind = ReaderError::Kind;

const char* variant_name(Kind kind) {
  switch (kind) {
    case Kind::ProcessNotFound: return "ProcessNotFound";
    case Kind::ModuleNotFound: return "ModuleNotFound";
    case Kind::OpenProcess: return "OpenProcess";
    case Kind::NullPointer: return "NullPointer";
    case Kind::ReadFailed: return "ReadFailed";
    case Kind::SignatureNotFound: return "SignatureNotFound";
    case Kind::Schema: return "Schema";
    case Kind::NotAttached: return "NotAttached";
    case Kind::Other: return "Other";
  }
  // Reached only when `kind` holds a value that is no enumerator, as a cast could make.
  return "Other";
}

}  // namespace

std::string reader_error_display(const ReaderError& error) {
  switch (error.kind) {
    case Kind::ProcessNotFound: return "deadlock.exe process not found";
    case Kind::ModuleNotFound: return "client.dll module not found in target process";
    case Kind::OpenProcess: return "OpenProcess failed: " + error.text;
    case Kind::NullPointer: return "attempted to dereference a null pointer";
    case Kind::ReadFailed: return fmt::format("failed to read {} bytes at {:#x}", error.size, error.address);
    case Kind::SignatureNotFound: return "signature not found: " + error.text;
    case Kind::Schema: return "schema: " + error.text;
    case Kind::NotAttached: return "not attached to a game process";
    case Kind::Other: return error.text;
  }
  return error.text;
}

std::string reader_error_debug(const ReaderError& error) {
  switch (error.kind) {
    case Kind::OpenProcess:
    case Kind::SignatureNotFound:
    case Kind::Schema:
    case Kind::Other: return fmt::format("{}({})", variant_name(error.kind), debug_quoted(error.text));
    case Kind::ReadFailed:
      // Doubled braces print as single ones, and the address is decimal here but hex in the
      // display text: 4096 against 0x1000.
      return fmt::format("ReadFailed {{ address: {}, size: {} }}", error.address, error.size);
    // These kinds carry no data, so the name is enough; a new kind with a payload needs a case
    // above.
    default: return variant_name(error.kind);
  }
}

}  // namespace qm::reader
