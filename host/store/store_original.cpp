// SPDX-License-Identifier: MIT
#include "host/store/store_original.h"

#include <memory>

#include "host/formats/tiff_tags.h"
#include "host/store/exiv_image.h"
#include "host/store/original_file_io.h"
#include "host/store/store_load.h"
#include "host/store/xmp_decode.h"

namespace concord::store {
namespace {

constexpr char kChangedWhileRead[] =
    "the file changed while it was read (another program shortened or rewrote it); read it again "
    "once it is whole";

}  // namespace

bool LoadReadOnlyOriginal(const std::string& path, StoreState* state, std::string* reason) {
  // The file's reader, owned by io and then by the image while they live:
  // a failure asks it whether the file changed meanwhile.
  auto* file = new OriginalFileIo(path);
  const std::optional<disk::FileIdentity> opened = file->Opened();
  Exiv2::BasicIo::AutoPtr io(file);
  std::unique_ptr<Exiv2::Image> image;
  const auto changed = [&] {
    return image != nullptr || io.get() != nullptr ? file->Changed()
                                                   : OriginalFileIo::ChangedSince(path, opened);
  };
  try {
    const int type = Exiv2::ImageFactory::getType(*io);
    if (type != Exiv2::ImageType::none)
      image.reset(Exiv2::ImageFactory::create(type, io).release());
    if (image == nullptr) {
      *reason = changed() ? kChangedWhileRead
                          : "corrupt or unreadable file: not an image exiv2 recognises";
      return false;
    }
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = changed() ? std::string(kChangedWhileRead)
                        : std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  // What a read of a shortened file found is not the file's: the whole read
  // fails, and only this file's.
  if (file->Changed()) {
    *reason = kChangedWhileRead;
    return false;
  }
  state->path = path;
  state->exif.data = EntriesOfExivData(image->exifData(), image->byteOrder());
  state->xmp.Load(std::move(image->xmpData()));
  // A packet exiv2 cannot parse leaves no properties; only for a packet
  // without any is a second parse needed to tell it from a readable one.
  const std::string& packet = state->xmp.Data().xmpPacket();
  if (packet.size() > XmpPacketLimit()) {
    *reason = XmpTooLarge("the file's XMP packet", packet.size());
    return false;
  }
  if (!packet.empty() && state->xmp.Empty()) {
    Exiv2::XmpData check;
    std::string ignored;
    state->xmp.unreadable = !DecodeXmpProperties(packet, &check, &ignored);
  }

  std::string error;
  const ExifEntry* resources =
      state->exif.data.Find(TiffDirectoryId::kIfd0, formats::tiff_tag::kImageResources);
  if (resources != nullptr && !formats::ParseIrb(resources->bytes, &state->resources, &error)) {
    *reason = "corrupt Photoshop resource block: " + error;
    return false;
  }
  const ExifEntry* iptc =
      state->exif.data.Find(TiffDirectoryId::kIfd0, formats::tiff_tag::kIptcNaa);
  if (iptc != nullptr) {
    state->iim.source = IimSource::kTiffTag;
    state->iim.tag_type = static_cast<Exiv2::TypeId>(iptc->type);
    state->iim.original = iptc->bytes;
  } else if (const formats::IrbResource* block =
                 formats::FindResource(state->resources, formats::kIptcResourceId)) {
    state->iim.source = IimSource::kTiffResource;
    state->iim.original = block->data;
  } else if (!image->iptcData().empty()) {
    // Raw formats with an embedded JPEG (RAF) hand over their IIM datasets
    // decoded; encoded again they give the block's bytes.
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(image->iptcData());
    state->iim.source = IimSource::kJpegResource;
    state->iim.original.assign(encoded.pData_, encoded.pData_ + encoded.size_);
  }
  return ParseFoundIim(state, reason);
}

}  // namespace concord::store
