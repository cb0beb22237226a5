// SPDX-License-Identifier: MIT
// The C interface of the files library over PhotoFile. Nothing thrown
// crosses it: each entry catches, and out of memory has its own code.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "concord/files.h"
#include "host/files/photo_file.h"
#include "host/store/file_kind.h"

#ifndef CONCORD_VERSION
#define CONCORD_VERSION "unknown"
#endif

struct concord_file {
  std::unique_ptr<concord::files::PhotoFile> photo;
};

namespace {

using concord::files::Failure;
using concord::files::Status;

concord_status Report(concord_error* err, Status status, const std::string& message) {
  if (err != nullptr) {
    err->code = static_cast<int>(status);
    // Cut at a character boundary, so the message stays valid UTF-8.
    size_t length = std::min(message.size(), sizeof err->message - 1);
    if (length < message.size()) {
      while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(err->message, message.data(), length);
    err->message[length] = '\0';
  }
  return static_cast<concord_status>(status);
}

concord_status Ok(concord_error* err) { return Report(err, Status::kOk, ""); }

concord_status Reported(concord_error* err, const Failure& failure) {
  return Report(err, failure.status, failure.message);
}

concord_status NullArgument(concord_error* err, const char* what) {
  return Report(err, Status::kArgument, std::string(what) + " is null");
}

// A copy the caller frees with concord_free.
char* CopyOut(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Runs an entry's work with every exception turned into a status.
template <typename Work>
concord_status Guarded(concord_error* err, Work&& work) {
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

concord::files::PhotoFile::Options OptionsOf(unsigned flags) {
  concord::files::PhotoFile::Options options;
  options.read_only = (flags & CONCORD_OPEN_READ_ONLY) != 0;
  if (flags & CONCORD_OPEN_SIDECAR_ALWAYS)
    options.store.sidecar = concord::store::SidecarUse::kAlways;
  if (flags & CONCORD_OPEN_SIDECAR_NEVER)
    options.store.sidecar = concord::store::SidecarUse::kNever;
  if (flags & CONCORD_OPEN_SIDECAR_WITH_EXTENSION)
    options.store.naming = concord::store::SidecarNaming::kNameWithExtension;
  return options;
}

constexpr unsigned kKnownFlags = CONCORD_OPEN_READ_ONLY | CONCORD_OPEN_SIDECAR_ALWAYS |
                                 CONCORD_OPEN_SIDECAR_NEVER | CONCORD_OPEN_SIDECAR_WITH_EXTENSION;

bool CheckFlags(unsigned flags, unsigned allowed, Failure* failure) {
  if ((flags & ~allowed) != 0 ||
      ((flags & CONCORD_OPEN_SIDECAR_ALWAYS) && (flags & CONCORD_OPEN_SIDECAR_NEVER))) {
    failure->status = Status::kArgument;
    failure->message = "unknown or contradictory open flags: " + std::to_string(flags);
    return false;
  }
  return true;
}

concord_file* Opened(std::unique_ptr<concord::files::PhotoFile> photo) {
  concord_file* file = new concord_file;
  file->photo = std::move(photo);
  return file;
}

}  // namespace

extern "C" {

const char* concord_version(void) { return CONCORD_VERSION; }

const char* concord_extensions(void) {
  static const std::string* const extensions = [] {
    auto* text = new std::string;  // never destroyed: callers may keep the pointer
    for (const concord::store::FileExtension& known : concord::store::KnownFileExtensions()) {
      if (known.format == concord::store::FileFormat::kXmp) continue;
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
  concord_file* file = nullptr;
  Guarded(err, [&](Failure* failure) {
    if (!CheckFlags(flags, kKnownFlags, failure)) return false;
    std::unique_ptr<concord::files::PhotoFile> photo =
        concord::files::PhotoFile::Open(path, OptionsOf(flags), failure);
    if (photo == nullptr) return false;
    file = Opened(std::move(photo));
    return true;
  });
  return file;
}

concord_file* concord_open_memory(const void* data, size_t size, const char* format_hint,
                                  unsigned flags, concord_error* err) {
  if (data == nullptr && size != 0) {
    NullArgument(err, "the data");
    return nullptr;
  }
  concord_file* file = nullptr;
  Guarded(err, [&](Failure* failure) {
    if (!CheckFlags(flags, CONCORD_OPEN_READ_ONLY, failure)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::unique_ptr<concord::files::PhotoFile> photo = concord::files::PhotoFile::OpenMemory(
        std::span<const uint8_t>(bytes, size), format_hint == nullptr ? "" : format_hint,
        (flags & CONCORD_OPEN_READ_ONLY) != 0, failure);
    if (photo == nullptr) return false;
    file = Opened(std::move(photo));
    return true;
  });
  return file;
}

void concord_close(concord_file* file) {
  try {
    delete file;
  } catch (...) {
  }
}

void concord_free(void* memory) { std::free(memory); }

concord_status concord_read_json(concord_file* file, const char* form, char** json,
                                 concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  return Guarded(err, [&](Failure* failure) {
    std::string text;
    if (!file->photo->ReadJson(form == nullptr ? "" : form, &text, failure)) return false;
    *json = CopyOut(text);
    return true;
  });
}

concord_status concord_get(concord_file* file, const char* name, char** json, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  return Guarded(err, [&](Failure* failure) {
    std::string text;
    bool present = false;
    if (!file->photo->GetJson(name, &text, &present, failure)) return false;
    if (present) *json = CopyOut(text);
    return true;
  });
}

concord_status concord_set(concord_file* file, const char* name, const char* value,
                           concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  if (value == nullptr) return NullArgument(err, "the value");
  return Guarded(err, [&](Failure* failure) { return file->photo->Set(name, {value}, failure); });
}

concord_status concord_set_list(concord_file* file, const char* name, const char* const* items,
                                size_t count, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  if (items == nullptr && count != 0) return NullArgument(err, "the items");
  for (size_t i = 0; i < count; ++i) {
    if (items[i] == nullptr) return NullArgument(err, "an item");
  }
  return Guarded(err, [&](Failure* failure) {
    return file->photo->Set(name, std::vector<std::string>(items, items + count), failure);
  });
}

concord_status concord_add_item(concord_file* file, const char* name, const char* item,
                                concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return Guarded(err, [&](Failure* failure) { return file->photo->AddItem(name, item, failure); });
}

concord_status concord_remove_item(concord_file* file, const char* name, const char* item,
                                   concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  if (item == nullptr) return NullArgument(err, "the item");
  return Guarded(err,
                 [&](Failure* failure) { return file->photo->RemoveItem(name, item, failure); });
}

concord_status concord_remove(concord_file* file, const char* name, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (name == nullptr) return NullArgument(err, "the name");
  return Guarded(err, [&](Failure* failure) { return file->photo->Remove(name, failure); });
}

concord_status concord_check_json(concord_file* file, char** json, int* problems,
                                  concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (json == nullptr) return NullArgument(err, "json");
  *json = nullptr;
  return Guarded(err, [&](Failure* failure) {
    std::string text;
    bool found = false;
    if (!file->photo->CheckJson(&text, &found, failure)) return false;
    *json = CopyOut(text);
    if (problems != nullptr) *problems = found ? 1 : 0;
    return true;
  });
}

concord_status concord_sync(concord_file* file, unsigned mode, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  return Guarded(err, [&](Failure* failure) { return file->photo->Sync(mode, failure); });
}

int concord_changed(const concord_file* file) {
  return file != nullptr && file->photo->Changed() ? 1 : 0;
}

concord_status concord_save(concord_file* file, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  return Guarded(err, [&](Failure* failure) { return file->photo->Save(failure); });
}

concord_status concord_save_to(concord_file* file, const char* path, concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (path == nullptr) return NullArgument(err, "the path");
  return Guarded(err, [&](Failure* failure) { return file->photo->SaveTo(path, failure); });
}

concord_status concord_save_memory(concord_file* file, void** data, size_t* size,
                                   concord_error* err) {
  if (file == nullptr) return NullArgument(err, "the file");
  if (data == nullptr) return NullArgument(err, "data");
  if (size == nullptr) return NullArgument(err, "size");
  *data = nullptr;
  *size = 0;
  return Guarded(err, [&](Failure* failure) {
    std::vector<uint8_t> bytes;
    if (!file->photo->SaveToMemory(&bytes, failure)) return false;
    void* out = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (out == nullptr) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    *data = out;
    *size = bytes.size();
    return true;
  });
}

}  // extern "C"
