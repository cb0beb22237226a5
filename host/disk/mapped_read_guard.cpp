// SPDX-License-Identifier: MIT
#include "host/disk/mapped_read_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace concord::disk {
namespace {

// A slot is taken by setting used, then filled; the handler reads only
// ranges whose end is set, and an owner clears the end before it lets go.
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

Slot slots[kGuardedMaps];
struct sigaction previous {};
uintptr_t page_size = 4096;
bool installed = false;

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads the slots without a lock");

// Only what may run in a signal handler: atomics, mmap, sigaction, raise.
void OnBusError(int signal, siginfo_t* info, void* context) {
  // A fault of the kernel's own (not a SIGBUS another process sent).
  if (info != nullptr && info->si_code > 0) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
      const uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (end == 0 || address < slot.start.load(std::memory_order_relaxed) || address >= end)
        continue;
      void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
      if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        slot.faulted.store(true, std::memory_order_release);
        return;  // the read is made again, and finds zeros
      }
    }
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN && (info == nullptr || info->si_code <= 0)) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // As if this handler had never been there: a fault ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(SIGBUS);
}

bool Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) page_size = static_cast<uintptr_t>(size);
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    installed = ::sigaction(SIGBUS, &action, &previous) == 0;
  });
  return installed;
}

}  // namespace

MappedReadGuard::MappedReadGuard(const void* start, size_t length) {
  if (start == nullptr || length == 0 || !Install()) return;
  for (size_t i = 0; i < kGuardedMaps; ++i) {
    bool expected = false;
    if (!slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    const auto from = reinterpret_cast<uintptr_t>(start);
    slots[i].faulted.store(false, std::memory_order_relaxed);
    slots[i].start.store(from, std::memory_order_relaxed);
    slots[i].end.store(from + length, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

MappedReadGuard::~MappedReadGuard() {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  slot.end.store(0, std::memory_order_release);
  slot.start.store(0, std::memory_order_relaxed);
  slot.used.store(false, std::memory_order_release);
}

bool MappedReadGuard::Faulted() const {
  return slot_ >= 0 && slots[slot_].faulted.load(std::memory_order_acquire);
}

}  // namespace concord::disk
