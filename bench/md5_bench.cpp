// SPDX-License-Identifier: MIT
// MD5 throughput of the library's digest against OpenSSL's on the same
// buffers in the same run. OpenSSL runs through its EVP interface with the
// algorithm fetched once and one context reused, which is how a program that
// digests many buffers uses it. The library's benchmark also times OpenSSL
// itself over the same number of digests and reports the ratio of the two
// throughputs as "vs_openssl" (1.0: as fast; above 1: faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "policy/md5.h"

namespace {

std::vector<uint8_t> Buffer(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 0x12345678u;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class OpenSslMd5 {
 public:
  OpenSslMd5() : md_(EVP_MD_fetch(nullptr, "MD5", nullptr)), ctx_(EVP_MD_CTX_new()) {}
  ~OpenSslMd5() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  OpenSslMd5(const OpenSslMd5&) = delete;
  OpenSslMd5& operator=(const OpenSslMd5&) = delete;

  bool Ready() const { return md_ != nullptr && ctx_ != nullptr; }
  bool Digest(const uint8_t* data, size_t size, uint8_t (&out)[16]) {
    unsigned int length = 0;
    return EVP_DigestInit_ex2(ctx_, md_, nullptr) == 1 && EVP_DigestUpdate(ctx_, data, size) == 1 &&
           EVP_DigestFinal_ex(ctx_, out, &length) == 1;
  }

 private:
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

void Md5Library(benchmark::State& state) {
  const std::vector<uint8_t> buffer = Buffer(static_cast<size_t>(state.range(0)));
  uint8_t digest[16];
  for (auto _ : state) {
    ConcordNs::ComputeMd5(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));

  // OpenSSL over the same buffer, as many times; the digests must agree.
  OpenSslMd5 openssl;
  uint8_t reference[16];
  if (!openssl.Ready() || !openssl.Digest(buffer.data(), buffer.size(), reference)) {
    state.SkipWithError("OpenSSL MD5 unavailable");
    return;
  }
  ConcordNs::ComputeMd5(buffer.data(), buffer.size(), digest);
  for (int i = 0; i < 16; ++i) {
    if (digest[i] != reference[i]) {
      state.SkipWithError("digests differ");
      return;
    }
  }
  const auto iterations = static_cast<int64_t>(state.iterations());
  const auto library_start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) {
    ConcordNs::ComputeMd5(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  const auto library_end = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) {
    openssl.Digest(buffer.data(), buffer.size(), reference);
    benchmark::DoNotOptimize(reference);
  }
  const auto openssl_end = std::chrono::steady_clock::now();
  const double library_time = std::chrono::duration<double>(library_end - library_start).count();
  const double openssl_time = std::chrono::duration<double>(openssl_end - library_end).count();
  state.counters["vs_openssl"] = library_time > 0 ? openssl_time / library_time : 0.0;
}

void Md5OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> buffer = Buffer(static_cast<size_t>(state.range(0)));
  OpenSslMd5 openssl;
  if (!openssl.Ready()) {
    state.SkipWithError("OpenSSL MD5 unavailable");
    return;
  }
  uint8_t digest[16];
  for (auto _ : state) {
    openssl.Digest(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(Md5Library)->Name("Md5/library")->Arg(1024)->Arg(64 * 1024);
BENCHMARK(Md5OpenSsl)->Name("Md5/openssl")->Arg(1024)->Arg(64 * 1024);

}  // namespace
