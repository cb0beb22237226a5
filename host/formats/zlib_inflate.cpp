// SPDX-License-Identifier: MIT
#include "host/formats/zlib_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace concord::formats {

// Inflates the stream through a 16 KiB stack buffer, appending each piece to *out until zlib
// reports the end of the stream. The limit is checked before each append, so *out never grows past
// it. Every return after a successful inflateInit first calls inflateEnd, which frees zlib's
// state.
bool Inflate(std::span<const uint8_t> stream, std::vector<uint8_t>* out, std::string* reason,
             size_t limit) {
  out->clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    *reason = "cannot set up zlib";
    return false;
  }
  // zlib counts in unsigned int; the input is fed in pieces that fit.
  size_t fed = 0;
  int status = Z_OK;
  uint8_t buffer[16384];
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < stream.size()) {
      const size_t piece = std::min<size_t>(stream.size() - fed, UINT_MAX);
      z.next_in = const_cast<Bytef*>(stream.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&z);
      *reason = status == Z_BUF_ERROR ? "the compressed text ends early"
                                      : "the compressed text is corrupt";
      return false;
    }
    const size_t produced = sizeof buffer - z.avail_out;
    if (out->size() + produced > limit) {
      inflateEnd(&z);
      *reason = "the compressed text inflates to more than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    out->insert(out->end(), buffer, buffer + produced);
    // This call used up the last input without finishing or producing anything, so another could
    // make no progress.
    if (status == Z_OK && produced == 0 && z.avail_in == 0 && fed == stream.size()) {
      inflateEnd(&z);
      *reason = "the compressed text ends early";
      return false;
    }
  }
  // Unused input shows in either place: bytes zlib was given but left in avail_in, or pieces not
  // yet fed.
  const bool trailing = z.avail_in != 0 || fed != stream.size();
  inflateEnd(&z);
  if (trailing) {
    *reason = "bytes follow the end of the compressed text";
    return false;
  }
  return true;
}

}  // namespace concord::formats
