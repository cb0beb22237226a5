// SPDX-License-Identifier: MIT
// One photo opened through the files library: its store, the policy chosen
// for it, and the changes made since it was opened or last saved. Each
// change runs the concord command's own in-memory steps (another program's
// IPTC edit first carried over, the edit, the synchronisation, the stamp),
// and is remembered so that a copy saved elsewhere can be given the same
// changes; a save is the command's durable save.
#ifndef CONCORD_HOST_FILES_PHOTO_FILE_H_
#define CONCORD_HOST_FILES_PHOTO_FILE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/files/writer_claim.h"
#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/policy_session.h"

namespace concord::files {

// The codes of the C interface's concord_status.
enum class Status {
  kOk = 0,
  kArgument = 1,
  kOpen = 2,
  kRead = 3,
  kChange = 4,
  kReadOnly = 5,
  kSave = 6,
  kExists = 7,
  kMemory = 8,
  kInternal = 9,
  kBusy = 10,
  kHandle = 11,
};

struct Failure {
  Status status = Status::kOk;
  std::string message;
};

class PhotoFile {
 public:
  struct Options {
    store::StoreOptions store;
    bool read_only = false;
  };

  // Null with *failure set when the file cannot be opened.
  static std::unique_ptr<PhotoFile> Open(const std::string& path, const Options& options,
                                         Failure* failure);
  // The bytes are written to a file of their own in a private temporary
  // directory, which is removed with the PhotoFile; hint is an extension or
  // empty.
  static std::unique_ptr<PhotoFile> OpenMemory(std::span<const uint8_t> bytes,
                                               const std::string& hint, bool read_only,
                                               Failure* failure);
  ~PhotoFile();
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;

  // The object of `concord read --json`; form is "", "xmp", "exif" or "iptc".
  bool ReadJson(const std::string& form, std::string* json, Failure* failure);
  // One property's JSON value; *present false when the file holds none.
  bool GetJson(const std::string& name, std::string* json, bool* present, Failure* failure);
  bool CheckJson(std::string* json, bool* problems, Failure* failure);

  // values: the new value (several only for a list).
  bool Set(const std::string& name, const std::vector<std::string>& values, Failure* failure);
  bool AddItem(const std::string& name, const std::string& item, Failure* failure);
  bool RemoveItem(const std::string& name, const std::string& item, Failure* failure);
  // With the flags of concord_add_item_with (CONCORD_ITEM_WITH_ANCESTORS,
  // CONCORD_ITEM_WITH_SUBTREE), for HierarchicalKeywords.
  bool AddItemWith(const std::string& name, const std::string& item, unsigned flags,
                   Failure* failure);
  bool RemoveItemWith(const std::string& name, const std::string& item, unsigned flags,
                      Failure* failure);
  // The regions named from get the name to.
  bool RenameItem(const std::string& name, const std::string& from, const std::string& to,
                  Failure* failure);
  bool Remove(const std::string& name, Failure* failure);
  bool Sync(uint32_t mode, Failure* failure);

  bool Changed() const { return changed_; }
  bool Save(Failure* failure);
  bool SaveTo(const std::string& path, Failure* failure);
  bool SaveToMemory(std::vector<uint8_t>* bytes, Failure* failure);

 private:
  PhotoFile(std::string path, std::string shown, const Options& options)
      : path_(std::move(path)), shown_(std::move(shown)), options_(options) {}

  bool Load(Failure* failure);
  // Runs one change on the store and remembers it.
  bool Apply(tool::ChangeRequest request, Failure* failure);
  // Runs a change on a store, without remembering it; *changed tells
  // whether a save has something to write.
  static bool Run(const tool::ChangeRequest& request, tool::PolicySession& policy,
                  store::ExivStore& store, bool* changed, std::string* reason);
  // --add (add) or --remove of one item of a list, with the flags of
  // concord_add_item_with.
  bool ChangeItem(const std::string& name, const std::string& item, bool add, unsigned flags,
                  Failure* failure);
  // False, with *failure set, when a failed change left no store (the file
  // could not be read again).
  bool HasStore(Failure* failure) const;
  bool CheckWritable(Failure* failure) const;
  bool EditOf(const std::string& name, tool::Edit** edit, tool::ChangeRequest* request,
              Failure* failure) const;

  std::string path_;   // the file the store reads
  std::string shown_;  // the name in JSON output
  Options options_;
  std::string temporary_directory_;  // of a file opened from memory
  // This process's claim on the file while it is open for writing.
  std::unique_ptr<WriterClaim> claim_;
  std::unique_ptr<tool::PolicySession> policy_;
  store::ExivStorePtr store_;
  std::vector<tool::ChangeRequest> changes_;  // since the last save
  bool changed_ = false;
};

}  // namespace concord::files

#endif  // CONCORD_HOST_FILES_PHOTO_FILE_H_
