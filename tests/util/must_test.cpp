#include "util/result.h"

#include <gtest/gtest.h>

#include "util/thread.h"

namespace qm {
namespace {

Result<int> answer(bool fine) {
  if (fine) return 42;
  return Err("the table has no row 7");
}

Result<void> done(bool fine) { return fine ? Ok() : Err("the lane is gone"); }

TEST(Must, UnwrapsWhatCannotFail) {
  EXPECT_EQ(MUST(answer(true)), 42);
  MUST(done(true));
}

// The error text and the call reach the panic report before the abort.
TEST(MustDeathTest, AbortsWithTheErrorTextAsAPanic) {
  EXPECT_DEATH(MUST(answer(false)), "panicked: MUST\\(answer\\(false\\)\\) failed at must_test.cpp:[0-9]+: the table has no row 7");
  EXPECT_DEATH(MUST(done(false)), "the lane is gone");
}

}  // namespace
}  // namespace qm
