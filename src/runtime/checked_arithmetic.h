// SPDX-License-Identifier: MIT
// Arithmetic on lengths, positions and times that reports overflow instead
// of wrapping: every sum or product of a size taken from a caller or a file
// goes through these before it is used.
#ifndef CONCORD_RUNTIME_CHECKED_ARITHMETIC_H_
#define CONCORD_RUNTIME_CHECKED_ARITHMETIC_H_

#include <concepts>
#include <limits>

namespace mxCOMNs {

// a + b into out; false, out unspecified, when the exact sum does not fit.
template <std::integral T, std::integral A, std::integral B>
constexpr bool CheckedAdd(A a, B b, T* out) noexcept {
  return !__builtin_add_overflow(a, b, out);
}

// a - b into out; false, out unspecified, when the exact difference does not fit.
template <std::integral T, std::integral A, std::integral B>
constexpr bool CheckedSub(A a, B b, T* out) noexcept {
  return !__builtin_sub_overflow(a, b, out);
}

// a * b into out; false, out unspecified, when the exact product does not fit.
template <std::integral T, std::integral A, std::integral B>
constexpr bool CheckedMul(A a, B b, T* out) noexcept {
  return !__builtin_mul_overflow(a, b, out);
}

// a + b, held at the type's limit in the direction of the overflow.
template <std::signed_integral T>
constexpr T SaturatingAdd(T a, T b) noexcept {
  T sum{};
  if (CheckedAdd(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_CHECKED_ARITHMETIC_H_
