// SPDX-License-Identifier: MIT
// Helpers of the file I/O and file safety tests: the concord tool run as a
// process (with resource limits where a test needs them), the image data
// of a JPEG or TIFF found by an independent parse (not the store's), the
// bytes this process has read, and JPEG segments built or cut by hand.
#ifndef CONCORD_TESTS_HOST_FILE_TEST_SUPPORT_H_
#define CONCORD_TESTS_HOST_FILE_TEST_SUPPORT_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace file_test {

// --- The tool as a process ---

bool HaveTool();

struct RunResult {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(resource, value) in the child
};

// Runs concord with args (TZ=UTC, standard input /dev/null) and waits.
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});
// Starts concord with args, its output thrown away; returns its pid.
pid_t StartTool(const std::vector<std::string>& args);
// Waits for a started process; its exit status, or -1 when a signal ended it.
int WaitFor(pid_t pid);

// --- Image data, found independently ---

// A JPEG's segments other than APPn and COM, and everything from the first
// SOS on; a file without a scan fails the test.
std::vector<uint8_t> JpegImageBytes(const std::vector<uint8_t>& file);
// Every strip and tile of every directory reachable from the header (pages,
// sub-IFDs), concatenated per entry, with "page0", "page0/sub0", ...
// labels; an empty list for a file that does not parse.
std::vector<std::pair<std::string, std::vector<uint8_t>>> TiffImageBytes(
    const std::vector<uint8_t>& file);

// --- JPEG segments ---

struct Segment {
  size_t offset;  // of the 0xFF
  size_t size;    // marker, length and payload
  uint8_t marker;
};
// The segments before the first scan.
std::vector<Segment> JpegSegments(const std::vector<uint8_t>& file);
std::vector<uint8_t> MakeSegment(uint8_t marker, const std::vector<uint8_t>& payload);
// The file with bytes inserted before the segment at index (of JpegSegments).
std::vector<uint8_t> InsertBefore(const std::vector<uint8_t>& file, size_t index,
                                  const std::vector<uint8_t>& bytes);
// A "Photoshop 3.0" APP13 segment's payload for the given resources, each an
// id and its data.
std::vector<uint8_t> PhotoshopPayload(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& resources);
// IIM datasets of record 2: (number, text).
std::vector<uint8_t> IimDatasets(const std::vector<std::pair<uint8_t, std::string>>& datasets);

// --- This process ---

// Bytes read through read(2) and its kin so far ("rchar" of /proc/self/io).
uint64_t BytesReadSoFar();
// A process id that is certainly not running (a child that has exited).
pid_t GonePid();

}  // namespace file_test

#endif  // CONCORD_TESTS_HOST_FILE_TEST_SUPPORT_H_
