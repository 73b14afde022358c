// What users and debug logs see of each reader failure.
#include <gtest/gtest.h>

#include "reader/memory/reader_error.h"

namespace qm::reader {
namespace {

// Each case pins both texts of one error. For a failed read the address is hexadecimal in the
// display text and decimal in the debug text: 0x1000 becomes 4096. The second address,
// 0x7ffe0000abcd or 140728898464717, does not fit in 32 bits and so would expose a truncated one.
TEST(ReaderErrorTest, DisplayAndDebugTexts) {
  struct Case {
    ReaderError error;
    std::string display;
    std::string debug;
  };
  // The debug texts use the raw string delimiter x because some contain a parenthesis followed by
  // a quote, as after "errno 3", which would end a plain raw string early.
  const Case cases[] = {
      {ReaderError::process_not_found(), "deadlock.exe process not found", "ProcessNotFound"},
      {ReaderError::module_not_found(), "client.dll module not found in target process", "ModuleNotFound"},
      {ReaderError::open_process("No such process (errno 3)"), "OpenProcess failed: No such process (errno 3)",
       R"x(OpenProcess("No such process (errno 3)"))x"},
      {ReaderError::null_pointer(), "attempted to dereference a null pointer", "NullPointer"},
      {ReaderError::read_failed(0x1000, 8), "failed to read 8 bytes at 0x1000",
       "ReadFailed { address: 4096, size: 8 }"},
      {ReaderError::read_failed(0x7ffe0000abcd, 57352), "failed to read 57352 bytes at 0x7ffe0000abcd",
       "ReadFailed { address: 140728898464717, size: 57352 }"},
      {ReaderError::signature_not_found("entity_system"), "signature not found: entity_system",
       R"x(SignatureNotFound("entity_system"))x"},
      {ReaderError::schema("implausible type-scope vector (count=70000)"),
       "schema: implausible type-scope vector (count=70000)",
       R"x(Schema("implausible type-scope vector (count=70000)"))x"},
      {ReaderError::not_attached(), "not attached to a game process", "NotAttached"},
      {ReaderError::other("CreateToolhelp32Snapshot: gone"), "CreateToolhelp32Snapshot: gone",
       R"x(Other("CreateToolhelp32Snapshot: gone"))x"},
      // Quotes, backslashes and control characters are escaped in the
      // debug form only; other text stays as it is.
      {ReaderError::other("say \"hi\"\\\n\t\x01 — ok"), "say \"hi\"\\\n\t\x01 — ok",
       R"x(Other("say \"hi\"\\\n\t\u{1} — ok"))x"},
  };
  // Expectations rather than assertions, so one wrong text does not hide the cases after it. A
  // display mismatch is labelled with the debug text to tell which case it was.
  for (const Case& c : cases) {
    EXPECT_EQ(reader_error_display(c.error), c.display) << c.debug;
    EXPECT_EQ(reader_error_debug(c.error), c.debug);
  }
}

}  // namespace
}  // namespace qm::reader
