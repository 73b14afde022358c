#pragma once
// A test that needs something of the machine it runs on (an X display,
// the audio server, reading another process's memory, root, a tmpfs):
// where a developer runs it without that, it is skipped; under CI
// (CI=true) it fails with the same reason, so a CI machine short of an
// environment never passes with the test unrun.
//
//   if (!display) QM_NEEDS("an X display") << "DISPLAY is not set";
//
// The message starts with the line "needs <what>", which the skip count
// of `make test` groups by.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace qm::test {

inline bool ci_run() {
  const char* value = std::getenv("CI");
  if (!value) return false;
  const std::string_view text = value;
  return text == "true" || text == "TRUE" || text == "True" || text == "1";
}

// The first line of the message; what the test streams follows below it.
inline std::string environment_need(std::string_view what) {
  std::string text = "needs ";
  text += what;
  if (ci_run()) text += ", and under CI=true a missing need fails the test";
  return text;
}

inline ::testing::TestPartResult::Type environment_need_kind() {
  return ci_run() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

}  // namespace qm::test

#define QM_NEEDS(what)                                                                                  \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::qm::test::environment_need(what).c_str(),              \
                           ::qm::test::environment_need_kind())
