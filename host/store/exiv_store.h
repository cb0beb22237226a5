// SPDX-License-Identifier: MIT
// The real host's metadata store: one image file, its metadata read into
// memory (a JPEG's and a TIFF's metadata only: their image data stays on
// the disk, and a save copies it by range; the smaller formats whole), its
// Exif and XMP through exiv2, its IPTC-IIM block and Photoshop image
// resources (and a PNG's chunks) through this host's own code, handed to
// the concord policy as a CmxMetadataStore_i and written back with a safe
// save, to the file itself or to its XMP sidecar.
//
// How a block list is mapped (every list is walked through its public
// interfaces only; the root kind and the blocks' identifiers, codes,
// names, qualifiers and indexes decide):
//   0x101 "/$(IFD)/{uint=N}"     tag N of the first image directory
//   0x102 "/$(EXIF)/{uint=N}"    tag N of the Exif directory, any number
//   0x104 "/$(GPS)/{uint=N}"     tag N of the GPS directory
//   0x301 "/$(IPTC)/{int=N}"     dataset 2:N of the IIM block; repeated
//                                datasets read as a text array
//   0x201 "/$(XMP)/ns:name"      a simple property (a language alternative
//                                reads and writes as its "x-default" item,
//                                an array as a text array); the date taken,
//                                asked as photoshop:CreateDate, is the
//                                file's photoshop:DateCreated, and the date
//                                digitised, asked as photoshop:DateCreated,
//                                its xmp:CreateDate (xmp_date_names.h)
//         "<xmpalt>ns:name['l']" the item of language l (no language:
//                                "x-default")
//         "<xmpbag>ns:name", "<xmpseq>ns:name"
//                                the whole array as a text array (type
//                                0x1002); with trailing indexes ("[2]",
//                                1-based, "[*]" for all) the items chosen
//   "/$(IFD)", "/$(EXIF)", "/$(GPS)", "/$(IPTC)", "/$(XMP)"
//                                the form itself: Exists tells whether the
//                                file has it; GetValue of "/$(IPTC)" gives
//                                the IIM block as an object (type 13)
//                                answering CmxIimBlock_i; RemoveValue of a
//                                form root removes the whole form
//   "/$(IIM-HASH)"               the IPTC digest, Photoshop image resource
//                                1061: read as 16 Undefined bytes (0x1007),
//                                written from 16 bytes (0x1001 or 0x1007)
//
// Values: text crosses as UTF-16. XMP keeps UTF-8; Exif ASCII tags keep
// UTF-8; IIM text datasets keep the block's declared character set, or
// UTF-8 with "ESC % G" written in 1:90 as soon as non-ASCII text is stored
// that the declared set cannot hold. IIM length limits of record 2 (32
// bytes for city and by-line, 64 for a keyword, 128 for the copyright
// notice, 2000 for the caption, ...) are kept by cutting at a character
// boundary. IIM dates and times are stored in their IIM forms ("20100131",
// "101530+0100"); the ISO forms "2010-01-31" and "10:15:30+01:00" are
// accepted on writing and converted. They are read in the IIM forms too: a
// time stored without zone ("101530") reads as "101530+0000", its bytes in
// the file unchanged. Exif numbers read as the matching
// variant types (a RATIONAL as the 64-bit word numerator | denominator << 32)
// and are written from numbers or from their text.
//
// The IPTC digest is kept in step: once the stored digest matches the IIM
// block (at open, or after the policy refreshed it), every IPTC change made
// through this store updates the digest item too, so the store's own edits
// are never mistaken for another program's. A digest that does not match
// is left alone: it still tells that another program changed the IIM block.
//
// A store is used by one thread at a time; stores of different files may be
// used on different threads once InitializeExiv2 has returned.
#ifndef CONCORD_HOST_EXIV_STORE_H_
#define CONCORD_HOST_EXIV_STORE_H_

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "host/store/keyword_tree.h"
#include "host/store/region_list.h"
#include "host/store/store_types.h"
#include "host/store/xp_keywords.h"

namespace concord::store {

// Sets exiv2 up once per process: its XMP toolkit, the XMP namespaces the
// query paths use, and (quiet) its warnings on standard error muted. Safe
// to call from several threads; the first call does the work and the others
// wait for it. OpenExivStore calls it too.
void InitializeExiv2(bool quiet = true);

class ExivStore;
struct StoreState;
struct ExivStoreRelease {
  void operator()(ExivStore* store) const;
};
// Owns one reference to a store.
using ExivStorePtr = std::unique_ptr<ExivStore, ExivStoreRelease>;

// Opens a file and reads its metadata into memory: JPEG, TIFF, DNG, PNG
// and WebP files to be written in place; camera raw and HEIF files (and
// any file with SidecarUse::kAlways) read from the original and from its
// XMP sidecar, with every change going to the sidecar; an XMP file on its
// own as XMP only. A FIFO or device is never waited on: it is "not a
// regular file". On failure returns null and sets reason to a plain-words
// explanation, e.g. "cannot read the file: Permission denied", "not an
// image concord handles (a GIF image)", "corrupt Photoshop resource block:
// resource 1028 runs past the end of the APP13 segment".
ExivStorePtr OpenExivStore(const std::string& path, const StoreOptions& options,
                           std::string* reason);
ExivStorePtr OpenExivStore(const std::string& path, std::string* reason);
ExivStorePtr OpenExivStore(const std::string& path, std::string* reason, OpenFor purpose);

class ExivStore final : public CmxMetadataStore_i {
 public:
  // --- CmxMetadataStore_i ---
  // Answers IID_CmxUnknown_i only: the store has no interface identifier.
  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;  // destroys the store at 0
  // Results: 0 on success; STORE_E_NOTFOUND, STORE_E_BADPATH,
  // STORE_E_BADVALUE, STORE_E_PROTECTED, MX_E_POINTER, MX_E_OUTOFMEMORY.
  int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) override;
  int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) override;
  // STORE_S_NOTHING when the item was not there.
  int32_t RemoveValue(CmxPathBlockList_i* path) override;
  int32_t Exists(CmxPathBlockList_i* path, bool* out) override;
  uint16_t GetFormatCode() override;      // one of the k...FormatCode above
  int32_t PrepareRatingWrite() override;  // 0

  // --- The host's own operations ---
  const std::string& Path() const;
  // Whether anything was set or removed since the file was opened or last
  // saved.
  bool IsModified() const;
  // Whether an IPTC dataset was set or removed (or the IIM block removed)
  // through the store since the file was opened or last saved: the first
  // change flag of the IIM block.
  bool IptcChanged() const;
  bool HasExif() const;  // a first image directory with metadata tags
  bool HasIptc() const;
  bool HasXmp() const;
  // Whether the XMP keeps the creation dates under the names earlier
  // versions of this program wrote (photoshop:CreateDate for the date taken,
  // photoshop:DateCreated for the date digitised). They are read there, and
  // moved to the standard names (photoshop:DateCreated, xmp:CreateDate)
  // before the XMP is next changed.
  bool HoldsEarlierXmpDateNames() const;
  // Whether the file's own XMP packet, the XMP form of a file written in
  // place, cannot be parsed: it is then kept as read, reads find none of its
  // properties, and a change is refused.
  bool XmpUnreadable() const;
  // Why some XMP the file holds is not read ("XMP unreadable: ..."): its own
  // packet cannot be parsed, or the original's own packet beside a sidecar.
  // Empty when all is read.
  std::string XmpProblem() const;
  // Compares the digest item with the MD5 of the IIM bytes the block
  // serialises now (for a file without an IIM block, with 16 zero bytes).
  DigestState GetDigestState() const;
  // Removes the IPTC digest when there is no IIM block for it to describe;
  // false when there was no such digest.
  bool RemoveDigestWithoutIim();

  // IPTC resources the file holds more than once, each a sentence ("the IIM
  // block (image resource 1028) is stored 2 times"): the first is read, and
  // a save keeps only it.
  const std::vector<std::string>& Duplicates() const;

  // What a save keeps beyond the metadata it was asked to change.
  struct SaveOptions {
    bool preserve_modification_time = false;  // else the save is a modification
  };
  // Writes the file when it was modified (nothing happens otherwise): the
  // new file is a temporary file in the same directory, flushed and renamed
  // over the original, keeping its permissions, its ACLs and extended
  // attributes and, where allowed, its owner; a file with several links is
  // written through its own inode instead, so every name sees the change.
  // The image data (the JPEG's entropy-coded scan and the segments it
  // needs, the TIFF's strips or tiles; the PNG's and WebP's image chunks)
  // is copied byte for byte, for JPEG and TIFF by range from the old file,
  // never read into memory, and checked before the file is replaced. On any
  // failure returns false, sets reason and leaves the original file
  // byte-identical; the store keeps its changes. After a successful save
  // the store holds the written file. A file whose changes go to a sidecar
  // is never written: the sidecar is, in the same way (a new one through a
  // temporary file linked into place, so that it never replaces a sidecar
  // another program made meanwhile).
  bool Save(std::string* reason);
  bool Save(std::string* reason, const SaveOptions& options);

  // The same save in three steps, so that a batch of saves can flush its
  // new files together. StageSave writes the new file and checks it, and
  // leaves the original as it is, held open and locked: kStaged. A file
  // that needs no save, or whose save cannot be staged (the formats read
  // whole, sidecars), is saved at once: kDone; kFailed as Save fails.
  // FlushStaged puts the staged file on the disk (it may run on another
  // thread, while nothing else uses the store); FinishSave then puts it in
  // place of the original, as Save would. Until FinishSave succeeds the
  // store holds the file as it was read and a failure leaves the original
  // byte-identical; releasing the store drops a staged save.
  enum class SaveStep { kFailed, kDone, kStaged };
  SaveStep StageSave(std::string* reason);
  // The staged new file's size; 0 when none is staged.
  uint64_t StagedBytes() const;
  bool FlushStaged(std::string* reason);
  bool FinishSave(std::string* reason);

  // --- Files whose changes go to a sidecar ---
  // Whether the file itself is only read and its changes go to an XMP
  // sidecar (also for an XMP file opened on its own, which is the sidecar).
  bool WritesSidecar() const;
  // Whether the file is an XMP file opened on its own.
  bool IsXmpOnly() const;
  // The sidecar read and written, existing or to be made; empty when none.
  const std::string& SidecarPath() const;
  bool SidecarExists() const;
  // What a user should know about the file as it was opened, each a
  // sentence without the file's name: the choice of sidecar ("both
  // IMG_1.xmp and IMG_1.CR3.xmp exist; IMG_1.CR3.xmp, modified last, is
  // read and written"), a malformed ICC profile read and kept as it is, a
  // temporary file an interrupted save left and this open did not remove.
  // (After a save, those of the file written.)
  std::vector<std::string> Warnings() const;
  // The forms of a read-only original that a change asked for could not
  // reach (answered STORE_E_READONLY): its Exif, its IPTC, its own XMP.
  struct LeftAlone {
    bool exif = false;
    bool iptc = false;
    bool xmp = false;
    bool any() const { return exif || iptc || xmp; }
  };
  LeftAlone LeftAsTheyAre() const;

  // Orientation (Exif tag 0x0112 of the first image directory), which the
  // policy leaves to the host. Set accepts 1 to 8 (STORE_E_BADVALUE
  // otherwise); Remove gives STORE_S_NOTHING when there was none. Both take
  // along the copy editors keep in the file's XMP (tiff:Orientation) when it
  // has one, which GetXmpOrientation gives. A file whose changes go to a
  // sidecar keeps its orientation in the sidecar's tiff:Orientation, which
  // Get prefers to the original's Exif and GetXmpOrientation gives.
  std::optional<uint16_t> GetOrientation() const;
  std::optional<uint16_t> GetXmpOrientation() const;
  int32_t SetOrientation(uint16_t value);
  int32_t RemoveOrientation();

  // The place of creation as the GPS directory records it (latitude,
  // longitude and altitude with their reference tags). Set writes them,
  // creating the directory and its version tag when missing; Remove removes
  // those tags and leaves the rest of the directory. Both take along the
  // copy editors keep in the file's XMP (exif:GPSLatitude and its kin) when
  // it has one. A file whose changes go to a sidecar keeps its position in
  // the sidecar's exif:GPSLatitude and its kin, which Get prefers to the
  // original's Exif and GetXmpGpsPosition gives; a position the original
  // holds cannot be removed.
  // What a read may depend on, as keys, and which of them changed: every
  // set or removal through the store is logged with the key of what it
  // touched ("X:City", "E:270", "I:90", "D" for the digest) and, when the
  // form came or went, the form's own key ("X*", "E*", "I*"), which stands
  // for every key of the form. A snapshot of the properties reuses what it
  // read before a change wherever none of the keys its reads named changed.
  // GetValue and Exists that also give the key the read depends on; empty
  // for a path the store does not map (a read that may depend on anything).
  int32_t GetValueNotingKey(CmxPathBlockList_i* path, CmxVariant_i* out, std::string* key);
  int32_t ExistsNotingKey(CmxPathBlockList_i* path, bool* out, std::string* key);
  uint64_t ChangeMark() const { return change_log_.size(); }
  bool ChangedSince(uint64_t mark, const std::vector<std::string>& keys) const;

  // Every value the store holds, one per line (Exif data, XMP data, the IIM
  // block and the digest, what the store knows of the file): after a save,
  // a store holds what a fresh read of the written file gives.
  std::string DescribeStateForTesting() const;

  std::optional<GpsPosition> GetGpsPosition() const;
  std::optional<GpsPosition> GetXmpGpsPosition() const;
  int32_t SetGpsPosition(const GpsPosition& position);
  int32_t RemoveGpsPosition();

  // The image's size in pixels as stored (not turned by the orientation):
  // a JPEG's frame, a TIFF's first directory, a PNG's IHDR, a WebP's canvas;
  // zeros when it is not known (a camera raw, a DNG whose first directory is
  // a preview).
  struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
  };
  PixelSize ImagePixelSize() const;

  // The keyword tree, kept by the host in the four XMP forms of
  // xmp_keyword_forms.h (a file whose changes go to a sidecar: the
  // sidecar's forms, over the original's). Get gives each form as read, in
  // the order of KeywordForm. Set writes the paths to lr:hierarchicalSubject
  // and mwg-kw:Keywords, and to digiKam:TagsList and
  // MicrosoftPhoto:LastKeywordXMP where the file holds them; no paths
  // remove the tree. STORE_E_BADVALUE, with nothing changed, when a form to
  // be written cannot spell a path (a level holding its separator) and does
  // not already hold the tree as it spells it, or a form the file holds is
  // faulty. Remove gives STORE_S_NOTHING when no form
  // held a tree, and STORE_E_READONLY when the original of a sidecar holds
  // one.
  std::vector<KeywordFormRead> GetKeywordForms() const;
  int32_t SetKeywordTree(const std::vector<KeywordPath>& paths);
  int32_t RemoveKeywordTree();
  // XPKeywords (xp_keywords.h), the flat keywords Windows keeps in the
  // first image directory, of a file written in place; nothing for a file
  // whose changes go to a sidecar (its original is only read, and the
  // sidecar holds no Exif). Set writes the keywords over the tag the file
  // holds and never makes one: STORE_E_NOTFOUND without it,
  // STORE_E_BADVALUE (nothing changed) when it holds no keyword text or a
  // keyword holds ";", STORE_E_READONLY for a file whose changes go to a
  // sidecar. A tag that holds these keywords already is left as it is.
  XpKeywordsRead GetXpKeywords() const;
  int32_t SetXpKeywords(const std::vector<std::string>& keywords);

  // The regions, kept by the host in mwg-rs:Regions and MP:RegionInfo
  // (xmp_region_forms.h), rectangles of the image as stored. Set writes
  // them to mwg-rs, with the image's size as AppliedToDimensions when it is
  // known, and their faces to MP where the file holds it; no regions remove
  // both. STORE_E_BADVALUE, with nothing changed, for an area outside the
  // image, or when a form the file holds is faulty (Get tells it, and tells
  // regions drawn on an image of another shape as a fault too). Remove as
  // for the tree.
  RegionFormRead GetRegionForm(RegionForm form) const;
  int32_t SetRegions(const std::vector<ImageRegion>& regions);
  int32_t RemoveRegions();
  // Iptc4xmpExt:PersonInImage, the people shown; nullopt when the file
  // holds none. Set with no names removes it.
  std::optional<std::vector<std::string>> GetPeopleShown() const;
  int32_t SetPeopleShown(const std::vector<std::string>& names);

 private:
  friend ExivStorePtr OpenExivStore(const std::string& path, const StoreOptions& options,
                                    std::string* reason);
  explicit ExivStore(std::unique_ptr<StoreState> state);
  ~ExivStore();
  void FollowGpsCopy();
  int32_t SetOrientationNow(uint16_t value);
  int32_t RemoveOrientationNow();
  int32_t SetGpsPositionNow(const GpsPosition& position);
  int32_t RemoveGpsPositionNow();
  // Runs a change and logs the keys it may have touched, with the form's
  // own key when the form came or went.
  template <typename Change>
  int32_t Logged(std::initializer_list<std::string> keys, Change&& change);

  std::atomic<uint32_t> references_{1};
  std::unique_ptr<StoreState> state_;  // the file's content and the store's bookkeeping
  std::vector<std::string> change_log_;
  StagedStoreSavePtr staged_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIV_STORE_H_
