// SPDX-License-Identifier: MIT
// An exception that carries its own result code (query-path failures). It
// never leaves an interface operation: GuardedCall turns it into its code.
#ifndef CONCORD_RUNTIME_RESULT_ERROR_H_
#define CONCORD_RUNTIME_RESULT_ERROR_H_

#include <cstdint>
#include <exception>

namespace mxCOMNs {

class ResultCodeError : public std::exception {
 public:
  explicit ResultCodeError(int32_t code) noexcept : code_(code) {}
  int32_t code() const noexcept { return code_; }
  const char* what() const noexcept override { return "concord result code"; }

 private:
  int32_t code_;
};

}  // namespace mxCOMNs

#endif  // CONCORD_RUNTIME_RESULT_ERROR_H_
