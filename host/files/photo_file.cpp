// SPDX-License-Identifier: MIT
#include "host/files/photo_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "concord/files.h"
#include "host/files/writer_claim.h"
#include "host/formats/ascii_case.h"
#include "host/store/file_kind.h"
#include "host/tool/file_copies.h"
#include "host/tool/file_readout.h"
#include "host/tool/form_compare.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/messages.h"
#include "host/tool/photo_change.h"
#include "host/tool/property_io.h"
#include "host/tool/reconcile.h"
#include "host/tool/report.h"
#include "host/tool/structured_property.h"
#include "host/tool/text.h"
#include "host/tool/value_check.h"

namespace concord::files {
namespace {

using tool::ChangeRequest;
using tool::CommandKind;
using tool::Edit;
using tool::Form;
using tool::Property;
using tool::ValueKind;

// The result is false in every case, so that a caller can fill *failure and leave with one return
// statement.
bool Fail(Failure* failure, Status status, std::string message) {
  failure->status = status;
  failure->message = std::move(message);
  return false;
}

// A name that cannot be a property gets the command's own words.
const Property* FindOrFail(const std::string& name, Failure* failure) {
  const Property* property = tool::FindProperty(name);
  if (property == nullptr) Fail(failure, Status::kArgument, tool::NotAProperty(name));
  return property;
}

// Converts the text, then checks it for the property. The check works on *out itself, so callers
// must go on with *out and not convert utf8 a second time. After a failure *out may already hold
// the text and must not be used.
bool CheckedValue(const Property& property, const std::string& utf8, std::u16string* out,
                  Failure* failure) {
  std::optional<std::u16string> value = tool::FromUtf8(utf8);
  if (!value) {
    return Fail(failure, Status::kArgument,
                std::string(property.name) + ": the value is not valid UTF-8");
  }
  *out = std::move(*value);
  const std::string refusal = tool::CheckValue(property, out);
  if (!refusal.empty()) return Fail(failure, Status::kArgument, refusal);
  return true;
}

ChangeRequest RequestOf(CommandKind kind) {
  ChangeRequest request;
  request.kind = kind;
  return request;
}

// Replaces the content of *bytes with the whole file. An empty file gives true and an empty
// vector. On a read error *bytes may hold the first part of the file, so it counts only when the
// result is true.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal that arrives before any byte was read is no error; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *reason = std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  close(fd);
  return true;
}

// O_EXCL makes the call fail if the name exists, so an existing file is never overwritten, and
// mode 0600 keeps other users out. After a failed write the partial file stays where it is: the
// caller removes it with its directory.
bool WriteNew(const std::string& path, std::span<const uint8_t> bytes, std::string* reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than it was given. With 100 bytes and a first write of 60, done
    // becomes 60 and the next turn offers the remaining 40.
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *reason = std::strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  // Some file systems report a failed write only at close, so the bytes count as written only once
  // close succeeds.
  if (close(fd) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

// A directory only this process can enter: nobody can put a sidecar or
// swap a file beside the bytes it holds.
bool MakePrivateDirectory(std::string* dir, std::string* reason) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Without a usable temporary directory from the environment the code falls back to /tmp instead
  // of failing.
  if (error) base = "/tmp";
  std::string name = (base / "concord-XXXXXX").string();
  // mkdtemp replaces the six X in place, which is why name is a mutable string, and creates the
  // directory with mode 0700. *dir is set only on success.
  if (mkdtemp(name.data()) == nullptr) {
    *reason = "cannot make a temporary directory: " + std::string(std::strerror(errno));
    return false;
  }
  *dir = std::move(name);
  return true;
}

// Cleanup has no way to report a problem: the error code overload keeps a file that cannot be
// removed from throwing, which matters because the destructor calls this.
void RemoveDirectory(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// The extension of a format hint ("JPG", ".tif"), checked to be one the
// store knows: it becomes part of a file name.
bool HintExtension(const std::string& hint, std::string* extension, Failure* failure) {
  std::string ext = hint;
  // One leading dot is dropped and the rest is lowered, so ".TIF" becomes "tif". A hint of "."
  // ends up empty and is treated like no hint.
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  ext = formats::AsciiLower(ext);
  if (ext.empty()) {
    *extension = "bin";  // the bytes tell the format
    return true;
  }
  // Only an exact match with a known extension passes, so a hint with a slash or a second dot
  // cannot change the path that OpenMemory builds from it.
  for (const store::FileExtension& known : store::KnownFileExtensions()) {
    if (ext == known.extension) {
      *extension = ext;
      return true;
    }
  }
  return Fail(failure, Status::kArgument,
              "'" + tool::RepairUtf8(hint) +
                  "' is not a format concord handles (give an extension such as jpg, tif, png "
                  "or webp, or none)");
}

}  // namespace

// The path serves both as the file to read and as the name shown in JSON. When Load fails, the
// unique_ptr destroys the half-open object, which gives back a claim already taken.
std::unique_ptr<PhotoFile> PhotoFile::Open(const std::string& path, const Options& options,
                                           Failure* failure) {
  std::unique_ptr<PhotoFile> file(new PhotoFile(path, path, options));
  if (!file->Load(failure)) return nullptr;
  return file;
}

// Until temporary_directory_ is set no object owns the directory, so the failure path of WriteNew
// has to remove it by hand. Afterwards each return leaves the cleanup to the destructor.
std::unique_ptr<PhotoFile> PhotoFile::OpenMemory(std::span<const uint8_t> bytes,
                                                 const std::string& hint, bool read_only,
                                                 Failure* failure) {
  std::string extension;
  if (!HintExtension(hint, &extension, failure)) return nullptr;
  std::string dir;
  std::string reason;
  if (!MakePrivateDirectory(&dir, &reason)) {
    Fail(failure, Status::kInternal, reason);
    return nullptr;
  }
  const std::string path = dir + "/memory." + extension;
  if (!WriteNew(path, bytes, &reason)) {
    RemoveDirectory(dir);
    Fail(failure, Status::kInternal, "cannot hold the bytes in a temporary file: " + reason);
    return nullptr;
  }
  Options options;
  options.read_only = read_only;
  std::unique_ptr<PhotoFile> file(new PhotoFile(path, "(memory)", options));
  file->temporary_directory_ = dir;  // removed by the destructor from here on
  if (!file->Load(failure)) {
    // The temporary name means nothing to the caller.
    const std::string prefix = path + ": ";
    // rfind with position 0 tests only the start of the message. "/tmp/concord-abc123/memory.jpg:
    // cannot open: why" becomes "cannot open: why"; a message that starts otherwise is left alone.
    if (failure->message.rfind(prefix, 0) == 0) failure->message.erase(0, prefix.size());
    return nullptr;
  }
  return file;
}

// The order matters: were the claim released before the store, another PhotoFile in this process
// could take the claim while this store still held its lock. The temporary directory goes last,
// when the store no longer uses the file in it.
PhotoFile::~PhotoFile() {
  store_.reset();  // the lock first, then the claim on it
  claim_.reset();
  policy_.reset();
  if (!temporary_directory_.empty()) RemoveDirectory(temporary_directory_);
}

// Used both for the first open and by Apply to read the file again after a failed change. It can
// fail with store_ null or, when the policy has no rules for the format, with store_ already set,
// so a caller that keeps the object must reset store_ after a failure.
bool PhotoFile::Load(Failure* failure) {
  std::string reason;
  policy_ = tool::PolicySession::Create(&reason);
  if (policy_ == nullptr) return Fail(failure, Status::kInternal, reason);
  // On a reload the claim from the first open is still held and must not be taken again: the
  // process would find its own entry and report the file as busy.
  if (!options_.read_only && claim_ == nullptr) {
    bool busy = false;
    claim_ = WriterClaim::Take(path_, &busy);
    // A null claim without busy means that the file's identity could not be read. Loading goes on
    // then, and the result depends on whether the store can be opened.
    if (busy) {
      return Fail(failure, Status::kBusy,
                  tool::ShownName(path_) +
                      ": the file is open for writing already in this program; close it there "
                      "first, or open it read only");
    }
  }
  store::StoreOptions store_options = options_.store;
  store_options.purpose = options_.read_only ? store::OpenFor::kReading : store::OpenFor::kWriting;
  store_ = store::OpenExivStore(path_, store_options, &reason);
  if (store_ == nullptr)
    return Fail(failure, Status::kOpen, tool::ShownName(path_) + ": cannot open: " + reason);
  // The policy is chosen by the format code, which only the opened store can give, so this has to
  // follow OpenExivStore.
  const int32_t hr = policy_->Select(CMX_MODE_KEEP_IIM, store_->GetFormatCode());
  if (CMX_FAILED(hr)) {
    return Fail(failure, Status::kOpen,
                tool::ShownName(path_) + ": the policy has no rules for this file: " +
                    tool::DescribeFailure(hr, nullptr));
  }
  return true;
}

// An empty form name means xmp. The names are compared exactly, so "EXIF" is refused. *json is
// written only on success.
bool PhotoFile::ReadJson(const std::string& form_name, std::string* json, Failure* failure) {
  if (!HasStore(failure)) return false;
  Form form = Form::kXmp;
  if (form_name == "exif") {
    form = Form::kExif;
  } else if (form_name == "iptc") {
    form = Form::kIptc;
  } else if (!form_name.empty() && form_name != "xmp") {
    return Fail(failure, Status::kArgument,
                "the form is xmp, exif or iptc, not '" + tool::RepairUtf8(form_name) + "'");
  }
  // The policy session is shared by the methods, and CheckJson leaves it in the read only mode.
  // Selecting the mode again makes the result independent of which method ran before.
  const int32_t hr = policy_->Select(CMX_MODE_KEEP_IIM, store_->GetFormatCode());
  if (CMX_FAILED(hr)) return Fail(failure, Status::kRead, tool::DescribeFailure(hr, nullptr));
  const tool::ReadAllResult read = tool::ReadAllProperties(*policy_, *store_, form);
  // One property that cannot be read fails the whole call with the first failure; the values that
  // were read are not returned.
  if (!read.failures.empty()) return Fail(failure, Status::kRead, read.failures.front());
  *json = tool::ReadReportJson(shown_, read.values, store_->XmpProblem()).Render();
  return true;
}

// An absent property is a success: the result is true, *present is false and *json keeps what it
// held. Callers must look at *present before they use *json. The value is read in the XMP form.
bool PhotoFile::GetJson(const std::string& name, std::string* json, bool* present,
                        Failure* failure) {
  if (!HasStore(failure)) return false;
  const Property* property = FindOrFail(name, failure);
  if (property == nullptr) return false;
  const int32_t hr = policy_->Select(CMX_MODE_KEEP_IIM, store_->GetFormatCode());
  if (CMX_FAILED(hr)) return Fail(failure, Status::kRead, tool::DescribeFailure(hr, nullptr));
  const tool::ReadResult read = tool::ReadProperty(*policy_, *store_, *property, Form::kXmp);
  if (CMX_FAILED(read.code)) {
    return Fail(failure, Status::kRead,
                "cannot read " + std::string(property->name) + ": " +
                    tool::DescribeFailure(read.code, property, Form::kXmp));
  }
  *present = read.value.present;
  if (read.value.present) *json = tool::JsonValueOf(*property, read.value);
  return true;
}

// The return value tells only whether the check could run. A file with problems still gives true,
// with *problems set and the details in *json.
bool PhotoFile::CheckJson(std::string* json, bool* problems, Failure* failure) {
  if (!HasStore(failure)) return false;
  const int32_t hr = policy_->Select(CMX_MODE_READ_ONLY, store_->GetFormatCode());
  if (CMX_FAILED(hr)) return Fail(failure, Status::kRead, tool::DescribeFailure(hr, nullptr));
  const tool::CheckResult check = tool::CheckOpenedFile(*policy_, *store_, path_);
  if (!check.ok) return Fail(failure, Status::kRead, check.why);
  *json = tool::CheckJson(shown_, check).Render();
  *problems = check.problems;
  return true;
}

// Each public method that reads or saves comes through here before it uses store_ or policy_. Open
// and OpenMemory hand out no object without a store, so a null store_ means that the reload in
// Apply failed; policy_ may be null then too.
bool PhotoFile::HasStore(Failure* failure) const {
  if (store_ != nullptr) return true;
  return Fail(failure, Status::kChange,
              "the file could not be read again after a failed change; close it and open it "
              "again");
}

bool PhotoFile::CheckWritable(Failure* failure) const {
  if (!HasStore(failure)) return false;
  if (options_.read_only) {
    return Fail(failure, Status::kReadOnly, "the file was opened read only");
  }
  // With a file from memory the sidecar would land in the private directory and vanish with it,
  // and SaveToMemory returns only the bytes of the file itself. A store that is XMP only is let
  // through, because there the XMP is the file.
  if (!temporary_directory_.empty() && store_->WritesSidecar() && !store_->IsXmpOnly()) {
    return Fail(failure, Status::kReadOnly,
                "a camera raw or HEIF file given as bytes is only read: its changes would go to "
                "an XMP sidecar");
  }
  return true;
}

// Starts a write request with one empty edit for the named property. *edit points into
// request->edits, so it holds only while no further edit is added to that vector.
bool PhotoFile::EditOf(const std::string& name, Edit** edit, ChangeRequest* request,
                       Failure* failure) const {
  const Property* property = FindOrFail(name, failure);
  if (property == nullptr) return false;
  *request = RequestOf(CommandKind::kWrite);
  request->edits.push_back(Edit{property, {}, {}, {}});
  *edit = &request->edits.back();
  return true;
}

// The values are all checked before Apply runs, so a bad third value leaves the store as it was.
// Whether the file is writable is asked only in Apply, so a wrong argument is reported first, even
// for a file opened read only.
bool PhotoFile::Set(const std::string& name, const std::vector<std::string>& values,
                    Failure* failure) {
  ChangeRequest request;
  Edit* edit = nullptr;
  if (!EditOf(name, &edit, &request, failure)) return false;
  const Property& property = *edit->property;
  // An empty list of values removes the property. The name has been looked up by now, so an
  // unknown one is refused here just as with values.
  if (values.empty()) return Remove(name, failure);
  if (values.size() > 1 && !tool::TakesItems(property)) {
    return Fail(failure, Status::kArgument,
                std::string(property.name) + " takes one value; only lists take several");
  }
  for (const std::string& value : values) {
    std::u16string checked;
    if (!CheckedValue(property, value, &checked, failure)) return false;
    edit->values.push_back(std::move(checked));
  }
  return Apply(std::move(request), failure);
}

bool PhotoFile::AddItem(const std::string& name, const std::string& item, Failure* failure) {
  return ChangeItem(name, item, true, 0, failure);
}

bool PhotoFile::RemoveItem(const std::string& name, const std::string& item, Failure* failure) {
  return ChangeItem(name, item, false, 0, failure);
}

bool PhotoFile::AddItemWith(const std::string& name, const std::string& item, unsigned flags,
                            Failure* failure) {
  return ChangeItem(name, item, true, flags, failure);
}

bool PhotoFile::RemoveItemWith(const std::string& name, const std::string& item, unsigned flags,
                               Failure* failure) {
  return ChangeItem(name, item, false, flags, failure);
}

// The four public item methods meet here; those without flags pass 0. The tests run from the
// property to the flags to the text, and the store is touched only when they have all passed.
bool PhotoFile::ChangeItem(const std::string& name, const std::string& item, bool add,
                           unsigned flags, Failure* failure) {
  ChangeRequest request;
  Edit* edit = nullptr;
  if (!EditOf(name, &edit, &request, failure)) return false;
  if (!tool::TakesItems(*edit->property)) {
    return Fail(failure, Status::kArgument,
                std::string(add ? "items are added to lists (Creator, Keywords, "
                                  "HierarchicalKeywords, Regions), not to "
                                : "items are removed from lists (Creator, Keywords, "
                                  "HierarchicalKeywords, Regions), not from ") +
                    edit->property->name);
  }
  constexpr unsigned kAncestors = CONCORD_ITEM_WITH_ANCESTORS;
  constexpr unsigned kSubtree = CONCORD_ITEM_WITH_SUBTREE;
  // Any bit left after masking out the two known flags is refused, so a caller learns of a flag
  // this code would otherwise silently ignore.
  if ((flags & ~(kAncestors | kSubtree)) != 0) {
    return Fail(failure, Status::kArgument, "unknown item flags " + std::to_string(flags));
  }
  // Flags of 0 are fine for each list. Any other value needs a keyword tree:
  // CONCORD_ITEM_WITH_ANCESTORS with Keywords, for instance, is an argument error.
  if (flags != 0 && edit->property->kind != ValueKind::kKeywordTree) {
    return Fail(failure, Status::kArgument,
                std::string("the item flags go with HierarchicalKeywords, not with ") +
                    edit->property->name);
  }
  edit->with_ancestors = (flags & kAncestors) != 0;
  edit->with_subtree = (flags & kSubtree) != 0;
  std::u16string checked;
  // The text of a removal only identifies an existing structured item, so it gets the removal
  // check. An added item is a full value and goes through CheckedValue, as does the removal of a
  // plain item.
  if (!add && tool::IsStructured(*edit->property)) {
    // A region goes by its name.
    std::optional<std::u16string> text = tool::FromUtf8(item);
    if (!text) {
      return Fail(failure, Status::kArgument,
                  std::string(edit->property->name) + ": the value is not valid UTF-8");
    }
    checked = std::move(*text);
    const std::string refusal = tool::CheckStructuredRemoval(*edit->property, &checked);
    if (!refusal.empty()) return Fail(failure, Status::kArgument, refusal);
  } else if (!CheckedValue(*edit->property, item, &checked, failure)) {
    return false;
  }
  (add ? edit->add : edit->remove).push_back(std::move(checked));
  return Apply(std::move(request), failure);
}

// Both names are converted and checked before the pair is stored, the old one first; if both are
// bad, the failure describes from.
bool PhotoFile::RenameItem(const std::string& name, const std::string& from, const std::string& to,
                           Failure* failure) {
  ChangeRequest request;
  Edit* edit = nullptr;
  if (!EditOf(name, &edit, &request, failure)) return false;
  if (edit->property->kind != ValueKind::kRegions) {
    return Fail(failure, Status::kArgument,
                std::string("items are renamed in Regions, not in ") + edit->property->name);
  }
  std::u16string names[2];
  const std::string* given[2] = {&from, &to};
  for (size_t i = 0; i < 2; ++i) {
    std::optional<std::u16string> text = tool::FromUtf8(*given[i]);
    if (!text) return Fail(failure, Status::kArgument, "Regions: the name is not valid UTF-8");
    names[i] = std::move(*text);
    // A region name is the same text that a removal takes, so the removal check serves for both
    // names. It gets a pointer to the name, and the text as it stands after the check is what goes
    // into the edit.
    const std::string refusal = tool::CheckStructuredRemoval(*edit->property, &names[i]);
    if (!refusal.empty()) return Fail(failure, Status::kArgument, refusal);
  }
  edit->rename.emplace_back(std::move(names[0]), std::move(names[1]));
  return Apply(std::move(request), failure);
}

// The request carries the property in removals and no edit, unlike RemoveItem, which sends a write
// request with one item to take out of a list.
bool PhotoFile::Remove(const std::string& name, Failure* failure) {
  const Property* property = FindOrFail(name, failure);
  if (property == nullptr) return false;
  ChangeRequest request = RequestOf(CommandKind::kRemove);
  request.removals.push_back(property);
  return Apply(std::move(request), failure);
}

bool PhotoFile::Sync(uint32_t mode, Failure* failure) {
  // Only the two modes that synchronise are accepted. CMX_MODE_READ_ONLY, which CheckJson selects,
  // is refused here.
  if (mode != CMX_MODE_DROP_IIM && mode != CMX_MODE_KEEP_IIM) {
    return Fail(failure, Status::kArgument,
                "the mode is 0 (drop IPTC) or 1 (keep IPTC), not " + std::to_string(mode));
  }
  ChangeRequest request = RequestOf(CommandKind::kSync);
  request.mode = mode;
  return Apply(std::move(request), failure);
}

// Static, with policy and store passed in, so that Apply can run a request on the open file and
// SaveTo can run the same request on a copy. On failure *changed is not set and the store may hold
// part of the change.
bool PhotoFile::Run(const ChangeRequest& request, tool::PolicySession& policy,
                    store::ExivStore& store, bool* changed, std::string* reason) {
  tool::PhotoChange change;
  if (!change.Run(request, policy, store, reason)) return false;
  *changed = change.NeedsSave();
  return true;
}

// Changes the store in memory only; the file is written by Save. A request enters changes_ after
// it has succeeded, so the list holds just what a replay on a freshly read file needs, in order.
bool PhotoFile::Apply(ChangeRequest request, Failure* failure) {
  if (!CheckWritable(failure)) return false;
  bool changed = false;
  std::string reason;
  if (!Run(request, *policy_, *store_, &changed, &reason)) {
    // The store holds a part of the change: read the file again and redo
    // the changes that succeeded, so that they are not lost with it. The
    // old store goes first: it holds the lock the new one takes.
    store_.reset();
    Failure reload;
    if (!Load(&reload)) {
      // Load may have opened the store and failed afterwards on the policy. Dropping it makes
      // HasStore refuse later calls instead of letting them work on a store without the remembered
      // changes.
      store_.reset();
      return Fail(failure, Status::kChange,
                  reason + "; the file could not be read again: " + reload.message);
    }
    // Replay in the original order, since a later change can build on an earlier one: with A and B
    // applied and C failing, the file is read again, then A and B are run. They are in changes_
    // already and are not added again, and changed_ keeps its value from before C.
    for (const ChangeRequest& done : changes_) {
      bool ignored = false;
      std::string lost;
      if (!Run(done, *policy_, *store_, &ignored, &lost)) {
        changes_.clear();
        changed_ = false;
        return Fail(failure, Status::kChange, reason + "; the earlier changes are lost: " + lost);
      }
    }
    // The call still fails after a successful replay: the caller has lost only this change and can
    // go on using the object.
    return Fail(failure, Status::kChange, reason);
  }
  // Remembered even when it left nothing to save. changed_ only ever goes from false to true here,
  // so a later request without effect cannot hide an earlier one that needs saving.
  changes_.push_back(std::move(request));
  changed_ = changed_ || changed;
  return true;
}

bool PhotoFile::Save(Failure* failure) {
  if (!CheckWritable(failure)) return false;
  std::string reason;
  // changed_ tells the step whether there is anything to write. Every outcome but kFailed counts
  // as success, and after a failure changes_ and changed_ stay, so Save can be called again.
  if (tool::SaveOrSkip(*store_, changed_, false, &reason) == store::ExivStore::SaveStep::kFailed) {
    return Fail(failure, Status::kSave, "cannot save: " + reason + "; the file was not changed");
  }
  // A save can put a new file in place of the old one under the same path. The claim is keyed by
  // device and inode, so it has to follow.
  if (claim_ != nullptr) claim_->Renew(path_);
  // The saved file holds these changes now. If they stayed in the list, a later reload or SaveTo
  // would apply them a second time.
  changes_.clear();
  changed_ = false;
  return true;
}

// Copies the file as it is on disk and replays the unsaved changes on the copy. It asks for a
// store but not for a writable one, so it also works for a file opened read only. changes_ and
// changed_ are left alone: the original still has its changes to save.
bool PhotoFile::SaveTo(const std::string& path, Failure* failure) {
  if (!HasStore(failure)) return false;
  if (store_->WritesSidecar()) {
    return Fail(failure, Status::kReadOnly,
                "the file is never written (its changes go to an XMP sidecar): it cannot be saved "
                "elsewhere");
  }
  bool exists = false;
  std::string reason;
  // An existing target is refused with kExists. This return does not go through failed, which
  // would delete a file that was there before the call.
  if (!tool::CopyToNewFile(path_, path, &exists, &reason)) {
    return Fail(failure, exists ? Status::kExists : Status::kSave, reason);
  }
  // The copy gets the same changes as the store; the original stays as it
  // is.
  auto failed = [&](const std::string& what) {
    unlink(path.c_str());
    return Fail(failure, Status::kSave, what);
  };
  // The copy gets its own policy session, so the mode and format selected for the open file are
  // not disturbed.
  std::unique_ptr<tool::PolicySession> policy = tool::PolicySession::Create(&reason);
  if (policy == nullptr) return failed(reason);
  store::StoreOptions options = options_.store;
  // The copy has to be writable even if the original was opened read only. Sidecars are turned off
  // so that the changes go into the copy itself and not into a second file beside it.
  options.purpose = store::OpenFor::kWriting;
  options.sidecar = store::SidecarUse::kNever;
  store::ExivStorePtr copy = store::OpenExivStore(path, options, &reason);
  if (copy == nullptr) return failed("cannot open the copy: " + reason);
  bool changed = false;
  for (const ChangeRequest& request : changes_) {
    bool this_changed = false;
    if (!Run(request, *policy, *copy, &this_changed, &reason)) return failed(reason);
    changed = changed || this_changed;
  }
  if (tool::SaveOrSkip(*copy, changed, false, &reason) == store::ExivStore::SaveStep::kFailed)
    return failed("cannot save: " + reason);
  return true;
}

// A file opened from memory is saved in place and read back, so its changes count as saved
// afterwards. For a file opened by path a temporary copy is made through SaveTo, and the original
// with its unsaved changes stays as it is.
bool PhotoFile::SaveToMemory(std::vector<uint8_t>* bytes, Failure* failure) {
  if (!HasStore(failure)) return false;
  std::string reason;
  if (!temporary_directory_.empty()) {
    // A read only file has no changes, so its bytes are returned as they are. For a writable one
    // Save also brings in CheckWritable, so a file whose changes would go to a sidecar fails here
    // with kReadOnly.
    if (!options_.read_only && !Save(failure)) return false;
    if (!ReadWhole(path_, bytes, &reason)) return Fail(failure, Status::kSave, reason);
    return true;
  }
  std::string dir;
  if (!MakePrivateDirectory(&dir, &reason)) return Fail(failure, Status::kInternal, reason);
  const std::filesystem::path original(path_);
  // The copy keeps the extension of the original, so "/a/photo.tif" gives "copy.tif" in the new
  // directory.
  const std::string target = dir + "/copy" + original.extension().string();
  const bool saved = SaveTo(target, failure);
  const bool read = saved && ReadWhole(target, bytes, &reason);
  // Removed before the results are looked at, so that success and both kinds of failure leave
  // nothing behind.
  RemoveDirectory(dir);
  // When SaveTo failed it has filled *failure already; only a failed read still needs reporting.
  if (saved && !read) return Fail(failure, Status::kSave, reason);
  return read;
}

}  // namespace concord::files
