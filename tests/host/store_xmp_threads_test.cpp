// SPDX-License-Identifier: MIT
// The store's XMP decoder and encoder on many threads at once, as the files
// library runs them: each thread decodes and encodes the table's shapes and
// packets of namespaces no thread has seen before (so that all of them
// register the same namespaces at the same moment), and gets what one
// thread alone gets. The ThreadSanitizer build runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"
#include "xmp_test_packets.h"

namespace {

using concord::store::XmpLayout;

constexpr XmpLayout kLayouts[] = {XmpLayout::kJpeg, XmpLayout::kCompact, XmpLayout::kSidecar};

struct Expected {
  std::string packet;
  std::string decoding;
  std::vector<std::string> written;  // by layout
};

// Decodes, and encodes in every layout; the texts compared across threads.
Expected Work(const std::string& packet) {
  Expected result{packet, {}, {}};
  Exiv2::XmpData xmp;
  std::string reason;
  if (!concord::store::DecodeXmpPacket(packet, &xmp, &reason)) {
    result.decoding = "refused";
    return result;
  }
  result.decoding = xmp_test::DescribeXmp(xmp);
  for (XmpLayout layout : kLayouts) {
    std::string written;
    if (!concord::store::EncodeXmpData(xmp, layout, &written, &reason)) written = "refused";
    result.written.push_back(written);
  }
  return result;
}

// A packet of namespace number n, never declared before this test.
std::string Fresh(int n) {
  const std::string prefix = "fresh" + std::to_string(n);
  return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "xmlns:" +
         prefix + "=\"http://fresh.example/" + std::to_string(n) +
         "/\" xmlns:u=\"http://"
         "test.example/u/\"><u:S rdf:parseType=\"Resource\"><" +
         prefix + ":F>f</" + prefix + ":F></u:S><" + prefix + ":A>v</" + prefix +
         ":A></rdf:Description></rdf:RDF>";
}

std::string FreshDecoding(int n) {
  const std::string prefix = "fresh" + std::to_string(n);
  return "Xmp.u.S\tXmpText\t[type=\"Struct\"]\tarray=0 struct=1\n"
         "Xmp.u.S/" +
         prefix + ":F\tXmpText\t[f]\tarray=0 struct=0\nXmp." + prefix +
         ".A\tXmpText\t[v]\tarray=0 struct=0\n";
}

TEST(ConcurrentXmpCodec, ThreadsDecodeAndEncodeAsOneThreadDoes) {
  std::vector<Expected> expected;
  for (const xmp_test::NamedPacket& shape : xmp_test::XmpShapes()) {
    if (shape.packet.size() < 20000) expected.push_back(Work(shape.packet));
  }
  for (uint32_t seed = 9001; seed <= 9100; ++seed)
    expected.push_back(Work(xmp_test::RandomXmpPacket(seed)));
  constexpr int kThreads = 8;
  constexpr int kFresh = 40;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kFresh; ++n) {
        Exiv2::XmpData xmp;
        std::string reason;
        if (!concord::store::DecodeXmpPacket(Fresh(n), &xmp, &reason) ||
            xmp_test::DescribeXmp(xmp) != FreshDecoding(n))
          ++mismatches;
        std::string written;
        if (!concord::store::EncodeXmpData(xmp, XmpLayout::kSidecar, &written, &reason) ||
            written.find("xmlns:fresh" + std::to_string(n) + "=\"http://fresh.example/" +
                         std::to_string(n) + "/\"") == std::string::npos)
          ++mismatches;
      }
      for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[(i + static_cast<size_t>(t) * 7) % expected.size()];
        const Expected got = Work(want.packet);
        if (got.decoding != want.decoding || got.written != want.written) ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
