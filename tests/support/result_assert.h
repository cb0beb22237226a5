// SPDX-License-Identifier: MIT
// Result-code assertions that print both codes in hex with their names.
#ifndef CONCORD_TESTS_SUPPORT_RESULT_ASSERT_H_
#define CONCORD_TESTS_SUPPORT_RESULT_ASSERT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace concord_test {

// Compares two result codes for GoogleTest: the macros hand both values and their source text to
// ResultIs, which builds a message through DescribeResult only when they differ.
std::string DescribeResult(int32_t code);

inline ::testing::AssertionResult ResultIs(const char* expected_expr, const char* actual_expr,
                                           int32_t expected, int32_t actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual_expr << " gave " << DescribeResult(actual) << ", expected " << expected_expr
         << " = " << DescribeResult(expected);
}

}  // namespace concord_test

// The cast lets expected be a constant of another integer type. As the codes must be equal,
// MX_S_UNCHANGED does not pass for MX_S_OK.
#define EXPECT_HR(expected, expr) \
  EXPECT_PRED_FORMAT2(::concord_test::ResultIs, static_cast<int32_t>(expected), (expr))
#define ASSERT_HR(expected, expr) \
  ASSERT_PRED_FORMAT2(::concord_test::ResultIs, static_cast<int32_t>(expected), (expr))

#endif  // CONCORD_TESTS_SUPPORT_RESULT_ASSERT_H_
