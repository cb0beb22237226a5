// SPDX-License-Identifier: MIT
// The C interface of the files library over PhotoFile. Nothing thrown
// crosses it: each entry catches, and out of memory has its own code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "concord/files.h"
#include "host/files/c_error.h"
#include "host/files/open_flags.h"
#include "host/files/photo_file.h"
#include "host/store/file_kind.h"

#ifndef CONCORD_VERSION
// Stands in when the build defines no CONCORD_VERSION; concord_version returns whichever of the
// two applies.
#define CONCORD_VERSION "unknown"
#endif

// concord_file is never defined: a handle is a slot number and the
// generation of that slot, so that a handle closed already (or one never
// made here) is found not to be open without any memory being read through
// it, and a closed handle never names the file opened after it.

namespace {

using concord::files::CheckOpenFlags;
using concord::files::Failure;
using concord::files::kKnownOpenFlags;
using concord::files::NullArgument;
using concord::files::OptionsOf;
using concord::files::PhotoFile;
using concord::files::Report;
using concord::files::Reported;
using concord::files::Status;

// The table behind the opaque handles. The low half of a handle holds the slot index plus one, the
// high half the generation of the slot. With 8-byte pointers the first file gets slot 0 and
// generation 1, so 0x100000001; once it is closed, the next file reuses slot 0 with generation 2
// and gets 0x200000001, and the first handle no longer matches.
class Handles {
 public:
  // Takes ownership of photo and returns its handle. The mutex is held from the choice of a slot
  // until it is filled, so two threads opening files cannot take the same one.
  concord_file* Add(std::unique_ptr<PhotoFile> photo) {
    const std::lock_guard<std::mutex> lock(mutex_);
    size_t index = 0;
    if (!free_.empty()) {
      // The slot freed last is reused first; the table grows only when no slot is free.
      index = free_.back();
      free_.pop_back();
    } else {
      // A further index would not be sure to fit in its half of the handle. Guarded turns this
      // exception into the out of memory status.
      if (slots_.size() >= kMostSlots) throw std::bad_alloc();
      index = slots_.size();
      slots_.emplace_back();
    }
    // Taken only after the table may have grown, because growing can move the slots and would
    // leave an earlier reference dangling.
    Slot& slot = slots_[index];
    // Runs 1, 2, ... up to kMostGenerations and then starts at 1 again: 0 % max + 1 is 1, and max
    // % max + 1 is 1. It changes at each reuse of a slot, which is what tells an old handle from
    // the new one.
    slot.generation = slot.generation % kMostGenerations + 1;  // never 0
    slot.photo = std::shared_ptr<PhotoFile>(std::move(photo));
    // The shift binds tighter than the |, so the generation is moved up first. Adding one to the
    // index keeps the low half from being 0, and so no handle equals a null pointer.
    return reinterpret_cast<concord_file*>(slot.generation << kIndexBits | (index + 1));
  }

  // The open file of a handle, kept alive for the call; null when the
  // handle is not open.
  std::shared_ptr<PhotoFile> Find(const concord_file* handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = SlotOf(handle);
    // Copies the shared_ptr while the lock is held, so a close on another thread drops only the
    // table's reference. The lock covers the lookup alone, not the work done on the file
    // afterwards.
    return slot != nullptr ? slot->photo : nullptr;
  }

  // The file, taken out of the table; null when the handle is not open.
  std::shared_ptr<PhotoFile> Remove(const concord_file* handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) return nullptr;
    // Moved out rather than destroyed here: the last reference then goes in the caller, after the
    // mutex is released, and closing one file does not hold up lookups of others.
    std::shared_ptr<PhotoFile> photo = std::move(slot->photo);
    slot->photo.reset();
    // The distance from the start of the vector is the slot's index. The generation stays as it is
    // until Add raises it.
    free_.push_back(static_cast<size_t>(slot - slots_.data()));
    return photo;
  }

 private:
  // Half the bits of a pointer: 32 when it has 8 bytes, 16 when it has 4.
  static constexpr unsigned kIndexBits = sizeof(uintptr_t) * 4;
  static constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
  // The low half stores index + 1, so its largest value is kMostSlots, which is below the mask:
  // 65534 slots with 4-byte pointers.
  static constexpr size_t kMostSlots = size_t{kIndexMask} - 1;
  static constexpr uintptr_t kMostGenerations = kIndexMask;

  struct Slot {
    uintptr_t generation = 0;
    std::shared_ptr<PhotoFile> photo;  // null while the slot is free
  };

  // The caller must hold mutex_, and the pointer returned is good only while it does, since Add
  // may move the slots. The handle is taken apart as a number and never dereferenced.
  Slot* SlotOf(const concord_file* handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t index = value & kIndexMask;
    // 0 is the low half of a null pointer and of no handle made here; a value above the size names
    // a slot that does not exist yet.
    if (index == 0 || index > slots_.size()) return nullptr;
    Slot& slot = slots_[index - 1];
    // Both tests are needed. A free slot still carries the generation of the file it last held, so
    // only the null photo shows that it is closed; a reused slot has a photo, so only the
    // generation shows that the handle is old.
    if (slot.photo == nullptr || slot.generation != value >> kIndexBits) return nullptr;
    return &slot;
  }

  // Guards slots_ and free_, which must change together.
  std::mutex mutex_;
  // Grows but never shrinks, so the generation of a slot outlives the files in it.
  std::vector<Slot> slots_;
  // Indexes of the slots whose photo is null, ready for reuse.
  std::vector<size_t> free_;
};

// Never destroyed: a program may close its files while it exits.
Handles& Table() {
  // The language has the first call initialise this once, even when several threads arrive
  // together.
  static Handles* const table = new Handles;
  return *table;
}

// Also clears an err used before: the code becomes kOk and the message empty.
concord_status Ok(concord_error* err) { return Report(err, Status::kOk, ""); }

// For a handle that is not null but matches no open slot; OnFile refuses null earlier, with
// another status.
concord_status NotOpen(concord_error* err) {
  return Report(err, Status::kHandle,
                "the file is not open: it was closed already, or is not a handle concord_open "
                "made");
}

// A copy the caller frees with concord_free.
char* CopyOut(const std::string& text) {
  // One byte more than the text, for the terminating null that c_str() supplies and the copy below
  // includes.
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Runs an entry's work with every exception turned into a status.
template <typename Work>
concord_status Guarded(concord_error* err, Work&& work) {
  // work returns true for success, or false after filling failure. The order of the handlers
  // matters: bad_alloc is itself a std::exception and would be reported as an internal error if
  // that handler came first.
  try {
    Failure failure;
    if (!work(&failure)) return Reported(err, failure);
    return Ok(err);
  } catch (const std::bad_alloc&) {
    return Report(err, Status::kMemory, "out of memory");
  } catch (const std::exception& e) {
    return Report(err, Status::kInternal, std::string("internal error: ") + e.what());
  } catch (...) {
    return Report(err, Status::kInternal, "internal error");
  }
}

// Hands the file to the table, which owns it from here on until concord_close. Called inside
// Guarded, since Add can throw.
concord_file* Opened(std::unique_ptr<PhotoFile> photo) { return Table().Add(std::move(photo)); }

// Runs an entry's work on the open file of a handle: a null handle is
// refused as an argument, one that is not open as such.
template <typename Work>
concord_status OnFile(concord_file* file, concord_error* err, Work&& work) {
  if (file == nullptr) return NullArgument(err, "the file");
  std::shared_ptr<PhotoFile> photo;
  try {
    // The lookup happens before Guarded is entered, so it needs a handler of its own: locking a
    // mutex can throw.
    photo = Table().Find(file);
  } catch (const std::exception&) {
    return Report(err, Status::kInternal, "internal error: cannot look the file up");
  }
  if (photo == nullptr) return NotOpen(err);
  // photo holds a reference until OnFile returns, so the file outlives work even if another thread
  // closes the handle meanwhile.
  return Guarded(err, [&](Failure* failure) { return work(*photo, failure); });
}

}  // namespace

extern "C" {

const char* concord_version(void) { return CONCORD_VERSION; }

const char* concord_extensions(void) {
  // Built on the first call and kept, so each call returns the same pointer. It belongs to the
  // library and must not be given to concord_free.
  static const std::string* const extensions = [] {
    auto* text = new std::string;  // never destroyed: callers may keep the pointer
    for (const concord::store::FileExtension& known : concord::store::KnownFileExtensions()) {
      // Extensions of the kXmp format are left out of the list.
      if (known.format == concord::store::FileFormat::kXmp) continue;
      // A space goes before each extension but the first, so the list has none at either end.
      if (!text->empty()) *text += ' ';
      *text += known.extension;
    }
    return text;
  }();
  return extensions->c_str();
}

concord_file* concord_open(const char* path, unsigned flags, concord_error* err) {
  if (path == nullptr) {
    NullArgument(err, "the path");
    return nullptr;
  }
  // Set only as the last step of the work, so every failure returns null; the status itself is
  // found in err alone.
  concord_file* file = nullptr;
  Guarded(err, [&](Failure* failure) {
    if (!CheckOpenFlags(flags, kKnownOpenFlags, failure)) return false;
    std::unique_ptr<PhotoFile> photo = PhotoFile::Open(path, OptionsOf(flags), failure);
    if (photo == nullptr) return false;
    file = Opened(std::move(photo));
    return true;
  });
  return file;
}

concord_file* concord_open_memory(const void* data, size_t size, const char* format_hint,
                                  unsigned flags, concord_error* err) {
  // Null data is accepted with size 0 and passed on as an empty span.
  if (data == nullptr && size != 0) {
    NullArgument(err, "the data");
    return nullptr;
  }
  concord_file* file = nullptr;
  Guarded(err, [&](Failure* failure) {
    // Accepts fewer flags than concord_open: any other than CONCORD_OPEN_READ_ONLY is left to
    // CheckOpenFlags to refuse.
    if (!CheckOpenFlags(flags, CONCORD_OPEN_READ_ONLY, failure)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::unique_ptr<PhotoFile> photo = PhotoFile::OpenMemory(
        std::span<const uint8_t>(bytes, size), format_hint == nullptr ? "" : format_hint,
        (flags & CONCORD_OPEN_READ_ONLY) != 0, failure);
    if (photo == nullptr) return false;
    file = Opened(std::move(photo));
    return true;
  });
  return file;
}

concord_status concord_close(concord_file* file) {
  // Closing null does nothing and succeeds, as free does.
  if (file == nullptr) return CONCORD_OK;
  try {
    std::shared_ptr<PhotoFile> photo = Table().Remove(file);
    // A second close of the same handle ends here, because the first one emptied the slot.
    if (photo == nullptr) return CONCORD_ERR_HANDLE;
    photo.reset();  // the file, unless a call on another thread still holds it
  } catch (...) {
    return CONCORD_ERR_INTERNAL;
  }
  return CONCORD_OK;
}

// For what CopyOut and concord_save_memory allocated with malloc. Null is allowed, as free ignores
// it.
void concord_free(void* memory) { std::free(memory); }

concord_status concord_read_json(concord_file* file, const char* form, char** json,
                                 concord_error* err) {
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    std::string text;
    // A null form is passed as the empty string, since a std::string cannot be built from null.
    if (!photo.ReadJson(form == nullptr ? "" : form, &text, failure)) return false;
    *json = CopyOut(text);
    return true;
  });
}

concord_status concord_get(concord_file* file, const char* name, char** json, concord_error* err) {
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  // Tested after *json is cleared, so the caller finds null there on this refusal too.
  if (name == nullptr) return NullArgument(err, "the name");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    std::string text;
    bool present = false;
    if (!photo.GetJson(name, &text, &present, failure)) return false;
    // A property that is not there is no failure: the status is OK and *json stays null, which is
    // how the caller tells the two apart.
    if (present) *json = CopyOut(text);
    return true;
  });
}

concord_status concord_set(concord_file* file, const char* name, const char* value,
                           concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (value == nullptr) return NullArgument(err, "the value");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    // The value goes in as a list of one, through the same Set that concord_set_list uses.
    return photo.Set(name, {value}, failure);
  });
}

concord_status concord_set_list(concord_file* file, const char* name, const char* const* items,
                                size_t count, concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (items == nullptr && count != 0) return NullArgument(err, "the items");
  // Every item is tested before the file is touched, because building a std::string from a null
  // pointer is undefined.
  for (size_t i = 0; i < count; ++i) {
    if (items[i] == nullptr) return NullArgument(err, "an item");
  }
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    // No items (items may then be null): the property is removed.
    if (count == 0) return photo.Remove(name, failure);
    // Copies each C string into a std::string, so the caller's array is needed only during the
    // call.
    return photo.Set(name, std::vector<std::string>(items, items + count), failure);
  });
}

concord_status concord_add_item(concord_file* file, const char* name, const char* item,
                                concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    return photo.AddItem(name, item, failure);
  });
}

concord_status concord_remove_item(concord_file* file, const char* name, const char* item,
                                   concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    return photo.RemoveItem(name, item, failure);
  });
}

concord_status concord_add_item_with(concord_file* file, const char* name, const char* item,
                                     unsigned flags, concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    // The flags are handed on as given; this entry does not examine them.
    return photo.AddItemWith(name, item, flags, failure);
  });
}

concord_status concord_remove_item_with(concord_file* file, const char* name, const char* item,
                                        unsigned flags, concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    return photo.RemoveItemWith(name, item, flags, failure);
  });
}

concord_status concord_rename_item(concord_file* file, const char* name, const char* from,
                                   const char* to, concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  if (from == nullptr) return NullArgument(err, "from");
  if (to == nullptr) return NullArgument(err, "to");
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    return photo.RenameItem(name, from, to, failure);
  });
}

concord_status concord_remove(concord_file* file, const char* name, concord_error* err) {
  if (name == nullptr) return NullArgument(err, "the name");
  return OnFile(file, err,
                [&](PhotoFile& photo, Failure* failure) { return photo.Remove(name, failure); });
}

concord_status concord_check_json(concord_file* file, char** json, int* problems,
                                  concord_error* err) {
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    std::string text;
    bool found = false;
    if (!photo.CheckJson(&text, &found, failure)) return false;
    *json = CopyOut(text);
    // problems is optional and written last, after CopyOut can no longer throw. When the call
    // fails, the caller's value is left as it was.
    if (problems != nullptr) *problems = found ? 1 : 0;
    return true;
  });
}

concord_status concord_sync(concord_file* file, unsigned mode, concord_error* err) {
  return OnFile(file, err,
                [&](PhotoFile& photo, Failure* failure) { return photo.Sync(mode, failure); });
}

// Has no way to report an error: a null handle, a closed one and an exception all give 0, the same
// as an open file without changes.
int concord_changed(const concord_file* file) {
  if (file == nullptr) return 0;
  try {
    const std::shared_ptr<PhotoFile> photo = Table().Find(file);
    return photo != nullptr && photo->Changed() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

concord_status concord_save(concord_file* file, concord_error* err) {
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) { return photo.Save(failure); });
}

concord_status concord_save_to(concord_file* file, const char* path, concord_error* err) {
  if (path == nullptr) return NullArgument(err, "the path");
  return OnFile(file, err,
                [&](PhotoFile& photo, Failure* failure) { return photo.SaveTo(path, failure); });
}

concord_status concord_save_memory(concord_file* file, void** data, size_t* size,
                                   concord_error* err) {
  if (data == nullptr) return NullArgument(err, "data");
  if (size == nullptr) return NullArgument(err, "size");
  *data = nullptr;
  *size = 0;
  return OnFile(file, err, [&](PhotoFile& photo, Failure* failure) {
    std::vector<uint8_t> bytes;
    if (!photo.SaveToMemory(&bytes, failure)) return false;
    // malloc(0) may return null, which would be taken for a lack of memory, so an empty result
    // asks for one byte. The caller then gets a pointer that is not null, a size of 0, and still
    // has to free it.
    void* out = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (out == nullptr) throw std::bad_alloc();
    // The data() of an empty vector may be null, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    *data = out;
    *size = bytes.size();
    return true;
  });
}

}  // extern "C"
