// SPDX-License-Identifier: MIT
#include "host/tool/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace concord::tool {
namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Stands in when the terminal does not report its height.
constexpr size_t kDefaultRows = 24;
}  // namespace

Progress::Progress(size_t total, bool enabled, std::FILE* stream)
    : total_(total), enabled_(enabled), stream_(stream) {}

Progress::~Progress() { Finish(); }

bool Progress::ShouldShow(size_t total) {
  if (isatty(STDERR_FILENO) == 0) return false;
  size_t rows = kDefaultRows;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
  return total > rows;
}

void Progress::Advance(size_t done) {
  done_ = done;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A redraw within 100 ms of the last is skipped, though done_ is kept for the next one. The
  // final count is exempt: 50 of 50 is drawn even 5 ms after 49.
  if (done_ < total_ && drawn_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  Draw();
}

void Progress::PrintLine(std::string_view line) {
  // Clear resets drawn_, so whether to draw again has to be noted first.
  const bool was_drawn = drawn_;
  Clear();
  std::fwrite(line.data(), 1, line.size(), stream_);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stream_);
  if (was_drawn) Draw();
  std::fflush(stream_);
}

// Nothing is drawn after this; a second call, such as the destructor's, finds drawn_ false and
// writes nothing.
void Progress::Finish() {
  Clear();
  enabled_ = false;
}

void Progress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stream_);
  std::fflush(stream_);
  drawn_ = false;
}

void Progress::Draw() {
  if (!enabled_) return;
  std::fprintf(stream_, "\r\033[Kconcord: %zu of %zu files", done_, total_);
  std::fflush(stream_);
  drawn_ = true;
}

}  // namespace concord::tool
