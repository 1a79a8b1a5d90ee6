// The end-to-end program's entry: GoogleTest's, with a bound on every test.
#include <gtest/gtest.h>

#include "tests/e2e/test_bound.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new ramifex::testing::TestBound(ramifex::testing::kEndToEndTestBound));
  return RUN_ALL_TESTS();
}
