// SPDX-License-Identifier: MIT
// exiv2's access to a read-only original (a camera raw or HEIF file), which
// it reads where the file lies: through a memory map for the TIFF-based
// raw formats, so that only the pages of the metadata are ever read, not
// the image data that is most of the file. Another program may shorten the
// file meanwhile; a mapped read past the new end would raise SIGBUS and end
// the whole batch. Here the map is guarded (disk::MappedReadGuard): such a
// read finds zeros, and the file's read fails with "the file changed while
// it was read", as does one whose size or modification time differs at the
// end from the start. exiv2 is told one size for the whole read, and the map
// has that size, so that no read of it runs past the map when the file
// grows. Where no guard is free, the file is read whole through this host's
// own byte source instead.
#ifndef CONCORD_HOST_STORE_ORIGINAL_FILE_IO_H_
#define CONCORD_HOST_STORE_ORIGINAL_FILE_IO_H_

#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/file_identity.h"
#include "host/disk/mapped_read_guard.h"

namespace concord::store {

class OriginalFileIo final : public Exiv2::FileIo {
 public:
  explicit OriginalFileIo(const std::string& path);
  ~OriginalFileIo() override;

  Exiv2::byte* mmap(bool writeable = false) override;
  int munmap() override;
  size_t size() const override;
  long read(Exiv2::byte* buffer, long count) override;
  Exiv2::DataBuf read(long count) override;

  // Whether the file changed while it was read: a mapped read found it
  // shorter, or its status differs from the one it had when it was opened.
  bool Changed() const;
  // The file's status when it was opened, and whether the file at path has
  // another one now (for when exiv2 has dropped the reader).
  const std::optional<disk::FileIdentity>& Opened() const { return opened_; }
  static bool ChangedSince(const std::string& path,
                           const std::optional<disk::FileIdentity>& opened);

  // For a test: runs after each read and map exiv2 asks for, with the
  // file's path, so that it can change the file between two reads. Null
  // (the default) for none.
  using ReadHook = void (*)(const std::string& path);
  static void SetReadHookForTesting(ReadHook hook);

 private:
  void AfterRead();

  std::string path_;
  std::optional<disk::FileIdentity> opened_;
  std::optional<disk::MappedReadGuard> guard_;
  mutable std::optional<size_t> size_;  // as first asked for, for the whole read
  Exiv2::byte* map_ = nullptr;
  size_t map_length_ = 0;
  std::vector<Exiv2::byte> whole_;  // the file read whole, when no guard was free
  bool faulted_ = false;
  bool read_failed_ = false;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_ORIGINAL_FILE_IO_H_
