// SPDX-License-Identifier: MIT
// The store's interface: each operation resolves its path to an item once,
// under the one guard, and hands it to the room of its form (store_exif,
// store_iim, store_xmp); opening and saving are store_load's and
// store_save's.
#include "host/store/exiv_store.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "host/disk/save_journal.h"
#include "host/disk/temp_files.h"
#include "host/formats/tiff_tags.h"
#include "host/store/exif_required_tags.h"
#include "host/store/file_kind.h"
#include "host/store/gps_position.h"
#include "host/store/host_variant.h"
#include "host/store/store_access.h"
#include "host/store/store_exif.h"
#include "host/store/store_guard.h"
#include "host/store/store_iim.h"
#include "host/store/store_load.h"
#include "host/store/store_save.h"
#include "host/store/store_sidecar.h"
#include "host/store/store_state.h"
#include "host/store/store_xmp.h"
#include "host/store/xmp_date_names.h"
#include "host/store/xmp_values.h"

namespace concord::store {
namespace {

// The item a path names, handed to body under the guard; a path the store
// does not map is answered without calling body.
template <typename Body>
int32_t AtItem(CmxPathBlockList_i* path, Body&& body) noexcept {
  // The path is resolved inside the guarded call together with the body, so nothing can come
  // between finding the item and acting on it under that guard. What body returns becomes the
  // result of the operation.
  return GuardedStoreCall([&]() -> int32_t {
    StoreItem item;
    const int32_t result = ResolveStoreItem(path, &item);
    if (CMX_FAILED(result)) return result;
    return body(item);
  });
}

// Where a save of path puts its temporary files: beside the file a symbolic
// link leads to.
std::string DirectoryOf(const disk::SourceFile& source) {
  const std::string& resolved = source.ResolvedPath();
  // An empty resolved path means there is nothing better than the path as it was given.
  const std::string& path = resolved.empty() ? source.path() : resolved;
  // A bare photo.jpg gives ".", /photo.jpg gives "/" and /a/b/photo.jpg gives /a/b. The root has
  // its own case because cutting at position 0 would leave an empty name.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The key a read or change of item depends on or touches. Exif keys leave
// the directory out (the copyright is read from either), and the two
// creation dates share one XMP key: the store reads each under either name
// while a packet holds the names an earlier writer used.
std::string ChangeKey(const StoreItem& item) {
  // The first letter names the form and the rest the item: IPTC code 120 gives I:120, and the root
  // of that form I*. ChangedSince relies on this layout, comparing first letters and taking a
  // two-character key that ends in a star for the whole form, so a new kind of key has to keep to
  // it.
  switch (item.form) {
    case StoreForm::kIptc:
      return item.root ? "I*" : "I:" + std::to_string(item.code);
    case StoreForm::kDigest:
      return "D";
    case StoreForm::kXmp:
      if (item.root) return "X*";
      if (item.name == "CreateDate" || item.name == "DateCreated") return "X:dates";
      return "X:" + item.name;
    default:
      // Tag 274 gives E:274 here, the very key that SetOrientation spells out by hand; the two
      // must stay equal or a cached orientation would go stale.
      return item.root ? "E*" : "E:" + std::to_string(item.code);
  }
}

// Which forms a file has, as a read of a form's root finds them.
struct Presence {
  // The two directory flags are true only together with this one, as PresenceOf fills them in.
  bool exif = false;
  bool exif_directory = false;
  bool gps_directory = false;
  bool iim = false;
  bool xmp = false;
  bool operator==(const Presence&) const = default;
};

Presence PresenceOf(const StoreState& state) {
  Presence presence;
  presence.exif = !state.exif.data.empty();
  presence.exif_directory = presence.exif && HasExifDirectory(state.exif.data);
  presence.gps_directory = presence.exif && HasGpsDirectory(state.exif.data);
  presence.iim = state.iim.present;
  // A packet that holds no property still counts as present through its flag.
  presence.xmp = !state.xmp.Empty() || state.xmp.present;
  return presence;
}

}  // namespace

// Runs the change between two snapshots of which forms exist, and appends the keys of what it may
// have altered. Setting the first IPTC item of a file logs that item's key and I* as well, because
// a read of the form's root now has a different answer.
template <typename Change>
int32_t ExivStore::Logged(std::initializer_list<std::string> keys, Change&& change) {
  const Presence before = PresenceOf(*state_);
  const int32_t result = std::forward<Change>(change)();
  const Presence after = PresenceOf(*state_);
  // A failed change goes unlogged only if no form appeared or vanished. One that failed halfway,
  // after adding a form for instance, is still recorded.
  if (CMX_FAILED(result) && before == after) return result;
  // Values are not compared, so writing the same value again is logged as a change too.
  change_log_.insert(change_log_.end(), keys.begin(), keys.end());
  // Looking at exif alone would miss a GPS directory added to a file that already has other Exif
  // entries.
  if (before.exif != after.exif || before.exif_directory != after.exif_directory ||
      before.gps_directory != after.gps_directory)
    change_log_.push_back("E*");
  if (before.iim != after.iim) change_log_.push_back("I*");
  if (before.xmp != after.xmp) change_log_.push_back("X*");
  return result;
}

// mark is a length the log had at some earlier moment, and entries from that index on are looked
// at: with five entries and a mark of 3, the entries 3 and 4. A mark equal to the length finds
// nothing. Removing old entries from the log would shift the marks that callers hold.
bool ExivStore::ChangedSince(uint64_t mark, const std::vector<std::string>& keys) const {
  for (size_t i = static_cast<size_t>(mark); i < change_log_.size(); ++i) {
    const std::string& changed = change_log_[i];
    // X* is such a key and covers X:Orientation; the digest's single D is too short to be taken
    // for one.
    const bool whole_form = changed.size() == 2 && changed[1] == '*';
    for (const std::string& key : keys) {
      // An empty key matches whatever was logged, so a reader that could not name what it depends
      // on is told of each change. The whole-form match runs one way: a reader holding I* is not
      // told of I:120, since a root read depends on the form's presence, which Logged records as
      // I*.
      if (key.empty() || key == changed || (whole_form && key[0] == changed[0])) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Set-up and opening

// A path another writer keeps replacing is given up after this many turns.
constexpr int kMostOpenTurns = 1000;

void InitializeExiv2(bool quiet) {
  static std::once_flag once;
  // The quiet of the first call decides for the whole process, and OpenExivStore makes such a call
  // too, so a caller who wants its own choice has to come before the first opening. Other threads
  // wait here until the set-up is finished, which exiv2's XMP parser needs, as its initialisation
  // is not thread-safe.
  std::call_once(once, [quiet] {
    Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
    // exiv2 0.27 reads HEIF and CR3 files only when asked to.
    Exiv2::enableBMFF(true);
#endif
    RegisterXmpNamespaces();
    if (quiet) Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

const char* DigestStateName(DigestState state) {
  switch (state) {
    case DigestState::kMatches:
      return "matches";
    case DigestState::kDiffers:
      return "differs";
    default:
      return "none";
  }
}

// The smart pointer gives up one reference instead of deleting, so the store lives on while
// another holder still has one.
void ExivStoreRelease::operator()(ExivStore* store) const {
  if (store != nullptr) store->Release();
}

ExivStorePtr OpenExivStore(const std::string& path, std::string* reason) {
  return OpenExivStore(path, StoreOptions(), reason);
}

ExivStorePtr OpenExivStore(const std::string& path, std::string* reason, OpenFor purpose) {
  StoreOptions options;
  options.purpose = purpose;
  return OpenExivStore(path, options, reason);
}

ExivStorePtr OpenExivStore(const std::string& path, const StoreOptions& options,
                           std::string* reason) {
  // Stands in for a missing reason, so that the code below can write through the pointer without
  // testing it.
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  try {
    InitializeExiv2();
    auto state = std::make_unique<StoreState>();
    // A save through the file's inode that was killed is finished first, so
    // that the file is read old or new, never half written.
    const bool writing = options.purpose == OpenFor::kWriting;
    disk::FinishInterruptedSave(path, writing, &state->warnings);
    // Opened once: its first bytes say what it is, and a file written in
    // place is then locked for its update.
    std::unique_ptr<disk::SourceFile> source;
    // A turn that neither fails nor gets the lock opens the path again, since a file replaced
    // under its name would leave source on the old one, and a lock on that would protect nothing.
    for (int turn = 0;; ++turn) {
      source = disk::SourceFile::Open(path, disk::OpenPurpose::kRead, reason);
      if (source == nullptr) return nullptr;
      // Found anew on each turn, because the file now at the path may be of another kind than the
      // one before.
      if (!IdentifyFile(*source, options, &state->kind, reason)) return nullptr;
      // A file whose changes go to a sidecar leaves here, before the lock: its original is closed
      // again and not locked by this function, even when opened for writing.
      if (state->kind.writes_sidecar) {
        source.reset();
        if (!LoadSidecarBackedState(path, options, state.get(), reason)) return nullptr;
        return ExivStorePtr(new ExivStore(std::move(state)));
      }
      // Reading takes no lock, so one turn is enough.
      if (!writing) break;
      const disk::SourceFile::LockResult locked = source->LockForUpdate(reason);
      if (locked == disk::SourceFile::LockResult::kFailed) return nullptr;
      if (locked == disk::SourceFile::LockResult::kLocked) break;
      // Turns count from 0, so the path has been opened 1001 times when this gives up.
      if (turn == kMostOpenTurns) {
        *reason = "the file kept being replaced by other writers";
        return nullptr;
      }
    }
    // Once the lock is held no other save can be at work; one killed while
    // this one waited for the lock is finished now, and a file another
    // writer changed in the meantime is looked at again.
    if (writing && source->waited_for_lock()) {
      if (disk::FinishInterruptedSave(path, true, &state->warnings)) source->Refresh();
      // The kind is found again whether or not a save had to be finished, since the writer that
      // held the lock may have changed the file. Loading with the earlier kind could read it as
      // the wrong format.
      if (!IdentifyFile(*source, options, &state->kind, reason)) return nullptr;
    }
    // Only the metadata is read; the image data stays on the disk.
    if (!LoadStoreState(path, *source, state.get(), reason)) return nullptr;
    // Cleaning waits until the lock is held and the file has loaded, so an opening that fails
    // before this leaves the directory alone.
    if (writing) disk::CleanTemporaryFilesOnce(DirectoryOf(*source), &state->warnings);
    // The state takes over the open file, so the store goes on with the very file that was
    // identified and, for writing, locked.
    state->source = std::move(source);
    return ExivStorePtr(new ExivStore(std::move(state)));
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to read the file";
  } catch (const std::exception& e) {
    *reason = std::string("cannot read the file: ") + e.what();
  }
  // Reached only from the two handlers, with reason already filled in.
  return nullptr;
}

ExivStore::ExivStore(std::unique_ptr<StoreState> state) : state_(std::move(state)) {}
// Defaulted here rather than in the class, because unique_ptr needs the complete StoreState to
// destroy it.
ExivStore::~ExivStore() = default;

// ---------------------------------------------------------------------------
// CmxMetadataStore_i

int32_t ExivStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr || iid == nullptr) return MX_E_POINTER;
  if (*iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxMetadataStore_i*>(this);
    // This reference belongs to the caller, who gives it back with Release.
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  // An unknown interface sets out to null, whereas a null argument is answered earlier without
  // touching it.
  return MX_E_NOINTERFACE;
}

// Relaxed order is enough, since whoever adds a reference already holds one that keeps the store
// alive.
uint32_t ExivStore::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t ExivStore::Release() {
  // fetch_sub returns the count before the subtraction, so the last holder sees 1 and gets 0. The
  // acquire and release order makes the other threads' last uses of the store happen before it is
  // deleted.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  // A local copy, because the object and its counter may be gone by now.
  return left;
}

int32_t ExivStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  return GetValueNotingKey(path, out, nullptr);
}

int32_t ExivStore::GetValueNotingKey(CmxPathBlockList_i* path, CmxVariant_i* out,
                                     std::string* key) {
  if (path == nullptr || out == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    // Noted before the read, so a caller also learns the key of a value that turns out to be
    // missing and can notice when it appears. A path that does not resolve leaves key as it was.
    if (key != nullptr) *key = ChangeKey(item);
    switch (item.form) {
      case StoreForm::kIptc:
        return GetIimItem(*state_, item, out);
      case StoreForm::kXmp:
        return GetXmpItem(*state_, item, out);
      case StoreForm::kDigest:
        return GetDigestItem(*state_, out);
      default:
        return GetExifItem(*state_, item, out);
    }
  });
}

int32_t ExivStore::SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) {
  if (path == nullptr || in == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    // The check stands outside Logged, so a refused change leaves no trace in the log and no
    // reader is made to read again for nothing.
    if (const int32_t refused = CheckStoreChange(state_.get(), item, StoreChange::kSet))
      return refused;
    return Logged({ChangeKey(item)}, [&] {
      switch (item.form) {
        case StoreForm::kIptc:
          return SetIimItem(state_.get(), item, in);
        case StoreForm::kXmp:
          return SetXmpItem(state_.get(), item, in);
        case StoreForm::kDigest:
          return SetDigestItem(state_.get(), in);
        default:
          return SetExifItem(state_.get(), item, in);
      }
    });
  });
}

int32_t ExivStore::RemoveValue(CmxPathBlockList_i* path) {
  if (path == nullptr) return MX_E_POINTER;
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    if (const int32_t refused = CheckStoreChange(state_.get(), item, StoreChange::kRemove))
      return refused;
    return Logged({ChangeKey(item)}, [&] {
      switch (item.form) {
        case StoreForm::kIptc:
          return RemoveIimItem(state_.get(), item);
        case StoreForm::kXmp:
          return RemoveXmpItem(state_.get(), item);
        case StoreForm::kDigest:
          return RemoveDigestItem(state_.get());
        default:
          return RemoveExifItem(state_.get(), item);
      }
    });
  });
}

int32_t ExivStore::Exists(CmxPathBlockList_i* path, bool* out) {
  return ExistsNotingKey(path, out, nullptr);
}

int32_t ExivStore::ExistsNotingKey(CmxPathBlockList_i* path, bool* out, std::string* key) {
  if (path == nullptr || out == nullptr) return MX_E_POINTER;
  // Absence is an answer and not a failure: it is reported through out with MX_S_OK. When the path
  // does not resolve, out is not written.
  return AtItem(path, [&](const StoreItem& item) -> int32_t {
    if (key != nullptr) *key = ChangeKey(item);
    switch (item.form) {
      case StoreForm::kIptc:
        *out = IimItemExists(*state_, item);
        break;
      case StoreForm::kXmp:
        *out = XmpItemExists(*state_, item);
        break;
      case StoreForm::kDigest:
        *out = state_->iim.digest.has_value();
        break;
      default:
        *out = ExifItemExists(*state_, item);
        break;
    }
    return MX_S_OK;
  });
}

uint16_t ExivStore::GetFormatCode() { return state_->kind.format_code; }

int32_t ExivStore::PrepareRatingWrite() { return MX_S_OK; }

// ---------------------------------------------------------------------------
// The host's own operations

const std::string& ExivStore::Path() const { return state_->path; }
bool ExivStore::IsModified() const { return state_->Modified(); }
bool ExivStore::IptcChanged() const { return state_->iim.changed || state_->iim.removed; }
// A file whose first directory describes the image itself counts as having Exif even when no entry
// was loaded.
bool ExivStore::HasExif() const {
  return state_->kind.FirstDirectoryIsTheImage() || !state_->exif.data.empty();
}
bool ExivStore::HasIptc() const { return state_->iim.present; }
bool ExivStore::HasXmp() const { return !state_->xmp.Empty() || state_->xmp.present; }

bool ExivStore::HoldsEarlierXmpDateNames() const { return HoldsEarlierDateNames(state_->xmp); }

// False for a store with a sidecar, whose own XMP can still be read; XmpProblem reports the
// original's broken packet in that case with a milder text.
bool ExivStore::XmpUnreadable() const { return !state_->sidecar && state_->xmp.unreadable; }

std::string ExivStore::XmpProblem() const {
  if (XmpUnreadable()) {
    return "XMP unreadable: the file's XMP packet cannot be parsed, so none of its properties is "
           "read; it is kept as it is, and a write or sync of the file is refused";
  }
  if (state_->sidecar && state_->sidecar->embedded_unreadable) {
    return "XMP unreadable: the original's own XMP packet cannot be parsed, so only the "
           "sidecar's XMP is read";
  }
  return {};
}

DigestState ExivStore::GetDigestState() const {
  // A missing digest is a state of its own and not a difference.
  if (!state_->iim.digest) return DigestState::kNone;
  return state_->iim.DigestMatches() ? DigestState::kMatches : DigestState::kDiffers;
}

bool ExivStore::RemoveDigestWithoutIim() {
  // Acts only on a digest left behind with no IPTC block to describe, and returns true only if it
  // removed one.
  if (state_->iim.present || !state_->iim.digest) return false;
  state_->iim.digest.reset();
  state_->iim.digest_changed = true;
  // Logged is not used here, so the key is added by hand; without it a reader that holds D would
  // keep the old digest.
  change_log_.push_back("D");
  return true;
}

const std::vector<std::string>& ExivStore::Duplicates() const { return state_->duplicates; }

bool ExivStore::Save(std::string* reason) { return Save(reason, SaveOptions{}); }

bool ExivStore::Save(std::string* reason, const SaveOptions& options) {
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  // Duplicate IPTC resources are folded into one by any save.
  if (!state_->Modified() && state_->duplicates.empty()) return true;
  try {
    disk::SaveOptions save;
    save.preserve_modification_time = options.preserve_modification_time;
    // The address of state_ itself is passed, which lets the save put another state in its place.
    // References taken from the state, such as the one Path returns, should not be kept across a
    // save.
    return SaveStoreState(&state_, save, reason);
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to write the file; it was left as it is";
  } catch (const std::exception& e) {
    *reason =
        std::string("cannot write the metadata: ") + e.what() + "; the file was left as it is";
  }
  return false;
}

// The first step of a save in parts: FlushStaged and FinishSave work on the staged_ it leaves
// behind. kDone means that nothing remains to be finished, either because nothing needed saving or
// because the save was completed at once; the later steps are for kStaged alone.
ExivStore::SaveStep ExivStore::StageSave(std::string* reason) {
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  // An earlier staged save is dropped first, even if it then turns out that nothing needs saving.
  staged_.reset();
  if (!state_->Modified() && state_->duplicates.empty()) return SaveStep::kDone;
  try {
    switch (StageStoreSave(&state_, disk::SaveOptions{}, &staged_, reason)) {
      case SaveStage::kFailed:
        return SaveStep::kFailed;
      case SaveStage::kSaved:
        return SaveStep::kDone;
      case SaveStage::kStaged:
        return SaveStep::kStaged;
    }
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to write the file; it was left as it is";
  } catch (const std::exception& e) {
    *reason =
        std::string("cannot write the metadata: ") + e.what() + "; the file was left as it is";
  }
  // After an exception whatever was staged is thrown away, so that the later steps answer that no
  // save is staged instead of putting a half-made file in place.
  staged_.reset();
  return SaveStep::kFailed;
}

uint64_t ExivStore::StagedBytes() const { return staged_ ? StagedSaveSize(*staged_) : 0; }

bool ExivStore::FlushStaged(std::string* reason) {
  if (!staged_) {
    *reason = "no save is staged";
    return false;
  }
  // staged_ is kept, so FinishSave can still follow.
  return FlushStagedSave(*staged_, reason);
}

bool ExivStore::FinishSave(std::string* reason) {
  if (!staged_) {
    *reason = "no save is staged";
    return false;
  }
  try {
    // The staged save is given away here, so another attempt starts again with StageSave.
    return FinishStoreSave(&state_, std::move(staged_), reason);
  } catch (const std::exception& e) {
    *reason = std::string("cannot put the new file in place: ") + e.what() +
              "; the file was left as it is";
  }
  return false;
}

bool ExivStore::WritesSidecar() const { return state_->sidecar != nullptr; }
bool ExivStore::IsXmpOnly() const { return state_->kind.IsXmpOnly(); }

const std::string& ExivStore::SidecarPath() const {
  // The method returns a reference, so the empty answer has to outlive the call.
  static const std::string kNone;
  return state_->sidecar ? state_->sidecar->path : kNone;
}

bool ExivStore::SidecarExists() const { return state_->sidecar && state_->sidecar->exists; }

std::vector<std::string> ExivStore::Warnings() const {
  // The sidecar's warnings come first and the state's own after them; without a sidecar the list
  // starts empty.
  std::vector<std::string> warnings =
      state_->sidecar ? state_->sidecar->warnings : std::vector<std::string>();
  warnings.insert(warnings.end(), state_->warnings.begin(), state_->warnings.end());
  return warnings;
}

ExivStore::LeftAlone ExivStore::LeftAsTheyAre() const {
  LeftAlone left;
  // The flags are raised while a removal is refused because the original still holds the value, as
  // RemoveGpsPositionNow does. Without a sidecar they keep their defaults.
  if (const SidecarLink* link = state_->sidecar.get()) {
    left.exif = link->left_exif;
    left.iptc = link->left_iptc;
    left.xmp = link->left_xmp;
  }
  return left;
}

std::optional<uint16_t> ExivStore::GetOrientation() const {
  // The sidecar's orientation wins, and the Exif one is asked for only when there is none.
  if (std::optional<uint16_t> sidecar = GetSidecarOrientation(*state_)) return sidecar;
  return GetExifOrientation(*state_);
}

std::optional<uint16_t> ExivStore::GetXmpOrientation() const {
  if (state_->sidecar) return GetSidecarOrientation(*state_);
  // Qualified, because inside the class the bare name would find this member and not the free
  // function.
  return store::GetXmpOrientation(*state_);
}

int32_t ExivStore::SetOrientation(uint16_t value) {
  // Both keys are logged wherever the value ends up, so that a reader of the Exif tag and a reader
  // of the XMP property each look again.
  return Logged({"E:274", "X:Orientation"}, [&] { return SetOrientationNow(value); });
}

int32_t ExivStore::SetOrientationNow(uint16_t value) {
  if (state_->sidecar)
    return GuardedStoreCall([&] { return SetSidecarOrientation(state_.get(), value); });
  if (const int32_t refused = CheckExifChange(state_.get(), StoreChange::kSet, true))
    return refused;
  return GuardedStoreCall([&] { return SetExifOrientation(state_.get(), value); });
}

int32_t ExivStore::RemoveOrientation() {
  return Logged({"E:274", "X:Orientation"}, [&] { return RemoveOrientationNow(); });
}

int32_t ExivStore::RemoveOrientationNow() {
  if (state_->sidecar)
    return GuardedStoreCall([&] { return RemoveSidecarOrientation(state_.get()); });
  // Looked up before anything changes, because the check is told whether there is an orientation
  // to remove at all.
  const bool present = GetOrientation().has_value();
  if (const int32_t refused = CheckExifChange(state_.get(), StoreChange::kRemove, present))
    return refused;
  return GuardedStoreCall([&] { return RemoveExifOrientation(state_.get()); });
}

// The XMP copy a file's editors keep follows the Exif position, so that no
// reader is left with two places; a sidecar's XMP is its own.
void ExivStore::FollowGpsCopy() {
  // A packet that could not be parsed offers nothing to edit and is kept as it is.
  if (state_->sidecar || state_->xmp.unreadable) return;
  const ExifEntries& exif = state_->exif.data;
  // The flag is raised only when the callback reports an edit, so a file whose XMP needed none is
  // not marked as changed.
  if (state_->xmp.Change([&](Exiv2::XmpData& xmp) { return FollowXmpGpsCopy(exif, &xmp); })) {
    state_->xmp.changed = true;
  }
}

std::optional<GpsPosition> ExivStore::GetGpsPosition() const {
  try {
    if (std::optional<GpsPosition> sidecar = GetXmpGpsPosition()) return sidecar;
    return ReadGpsPosition(state_->exif.data);
  } catch (const std::exception&) {
    // A position that cannot be read without an exception counts as no position.
    return std::nullopt;
  }
}

std::optional<GpsPosition> ExivStore::GetXmpGpsPosition() const {
  // Without a sidecar the answer is none even if the file's XMP holds a position, because the Exif
  // one is then the one that counts.
  if (!state_->sidecar) return std::nullopt;
  try {
    return ReadXmpGpsPosition(state_->xmp.Data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int32_t ExivStore::SetGpsPosition(const GpsPosition& position) {
  return Logged({"E:gps", "X:gps"}, [&] { return SetGpsPositionNow(position); });
}

int32_t ExivStore::SetGpsPositionNow(const GpsPosition& position) {
  // Tested ahead of both branches, so a position that cannot be stored changes neither Exif nor
  // XMP.
  if (!IsStorablePosition(position)) return STORE_E_BADVALUE;
  if (state_->sidecar) {
    if (state_->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
    return GuardedStoreCall([&]() -> int32_t {
      // A write that turns out to alter nothing still succeeds, but does not mark the XMP as
      // changed.
      if (state_->xmp.Change(
              [&](Exiv2::XmpData& xmp) { return WriteXmpGpsPosition(position, &xmp); }))
        state_->xmp.changed = true;
      return MX_S_OK;
    });
  }
  if (const int32_t refused = CheckExifChange(state_.get(), StoreChange::kSet, true))
    return refused;
  return GuardedStoreCall([&]() -> int32_t {
    WriteGpsPosition(position, &state_->exif.data);
    state_->exif.changed = true;
    // Comes after the write, since it takes the position for the XMP copy from the Exif data just
    // changed.
    FollowGpsCopy();
    return MX_S_OK;
  });
}

int32_t ExivStore::RemoveGpsPosition() {
  return Logged({"E:gps", "X:gps"}, [&] { return RemoveGpsPositionNow(); });
}

int32_t ExivStore::RemoveGpsPositionNow() {
  if (state_->sidecar) {
    if (state_->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
    return GuardedStoreCall([&]() -> int32_t {
      // Removed from the sidecar, the original's own would be read again.
      if (ReadXmpGpsPosition(state_->sidecar->embedded)) {
        // The flag lets LeftAsTheyAre tell which form kept the position. The refusal comes before
        // any erasing, so the sidecar's own copy stays as well.
        state_->sidecar->left_xmp = true;
        return STORE_E_READONLY;
      }
      if (ReadGpsPosition(state_->exif.data)) {
        state_->sidecar->left_exif = true;
        return STORE_E_READONLY;
      }
      // With nothing to erase the result is STORE_S_NOTHING, and the unchanged flag keeps this
      // from causing a save.
      if (!state_->xmp.Change([](Exiv2::XmpData& xmp) { return EraseXmpGpsPosition(&xmp); }))
        return STORE_S_NOTHING;
      state_->xmp.changed = true;
      return MX_S_OK;
    });
  }
  const bool present = GetGpsPosition().has_value();
  if (const int32_t refused = CheckExifChange(state_.get(), StoreChange::kRemove, present))
    return refused;
  return GuardedStoreCall([&]() -> int32_t {
    // The XMP copy is followed only after an Exif position was really erased; if there was none,
    // the method ends here and leaves the XMP as it is.
    if (!EraseGpsPosition(&state_->exif.data)) return STORE_S_NOTHING;
    state_->exif.changed = true;
    FollowGpsCopy();
    return MX_S_OK;
  });
}

std::string ExivStore::DescribeStateForTesting() const {
  const StoreState& state = *state_;
  std::string out;
  const auto line = [&](const std::string& text) { out += text + "\n"; };
  // The three flags are printed as digits in a row: 110 means the file had Exif and an Exif
  // directory but no GPS directory.
  line("byte order " + std::string(state.exif.data.BigEndian() ? "MM" : "II") + ", had " +
       std::to_string(state.exif.had_any) + std::to_string(state.exif.had_exif_directory) +
       std::to_string(state.exif.had_gps_directory) + ", pixels " +
       std::to_string(state.pixel_width) + "x" + std::to_string(state.pixel_height));
  // In key order, and without what a writer places (the pointers to
  // directories, the offsets of data): those say where bytes lie, not what
  // the file holds.
  std::vector<std::string> exif;
  static const char kDigits[] = "0123456789abcdef";
  const auto hex = [&](const std::vector<uint8_t>& bytes) {
    std::string text;
    // Two digits for each byte, the high half first: 0x4F gives 4f.
    for (const uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
    return text;
  };
  for (const ExifEntry& entry : state.exif.data) {
    namespace tag = formats::tiff_tag;
    const uint16_t code = entry.tag;
    // The tag numbers tested below have their TIFF meaning in these directories; elsewhere the
    // same number may stand for something else, so such entries are written out in full.
    const bool standard = entry.directory == TiffDirectoryId::kIfd0 ||
                          entry.directory == TiffDirectoryId::kExif ||
                          entry.directory == TiffDirectoryId::kIfd1;
    const bool pointer =
        code == tag::kExifIfd || code == tag::kGpsIfd || code == tag::kInteroperabilityIfd;
    if (standard && pointer) continue;
    // Type and count are still shown for these, and only the bytes give way to a fixed word, so an
    // added or lost entry remains visible.
    const bool placed =
        standard && (code == tag::kJpegInterchangeFormat || code == tag::kStripOffsets ||
                     code == tag::kTileOffsets || code == tag::kSubIfds);
    exif.push_back("exif " + EntryKey(entry.directory, code) + " " + std::to_string(entry.type) +
                   " " + std::to_string(entry.count) + " " +
                   (placed ? "(placed)" : hex(entry.bytes)));
  }
  std::sort(exif.begin(), exif.end());
  for (const std::string& each : exif) line(each);
  line("xmp present " + std::to_string(state.xmp.present) + " unreadable " +
       std::to_string(state.xmp.unreadable) + " packet " +
       std::to_string(state.xmp.Data().xmpPacket().size()));
  std::vector<std::string> xmp;
  for (const Exiv2::Xmpdatum& datum : state.xmp.Data())
    xmp.push_back("xmp " + datum.key() + " " + std::to_string(datum.typeId()) + " " +
                  datum.toString());
  // Sorted as well, so that two stores with the same properties in a different order give the same
  // text.
  std::sort(xmp.begin(), xmp.end());
  for (const std::string& each : xmp) line(each);
  line("iim " + std::to_string(state.iim.present) + " " + hex(state.iim.Bytes()));
  line("digest " + (state.iim.digest ? hex(*state.iim.digest) : std::string("none")));
  // Resources, warnings and duplicates keep the order they have in the state, so here a different
  // order does show.
  for (const formats::IrbResource& resource : state.resources)
    line("resource " + std::to_string(resource.id) + " " + hex(resource.data));
  for (const std::string& warning : state.warnings) line("warning " + warning);
  for (const std::string& duplicate : state.duplicates) line("duplicate " + duplicate);
  return out;
}

}  // namespace concord::store
