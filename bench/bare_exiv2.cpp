// SPDX-License-Identifier: MIT
// The floor for a host built on exiv2: open each file, read its metadata and
// print the raw Exif, IPTC and XMP items of the fourteen properties, every
// form of each, with no policy and no store in between. bench/run.sh times
// it beside the concord tool's read of the same files. With --write TEXT it
// sets the copyright in all three forms instead and writes each file in
// place, the least an exiv2 host does for a write (no check, no safe save).
//   bare_exiv2 [--write TEXT] FILE|DIR...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A tag of a directory as the tool's store names it: the first image
// directory, the Exif sub-directory or the GPS directory, and the tag.
struct Tag {
  const char* group;
  uint16_t code;
};

const Tag kExifTags[] = {
    {"Photo", 0x8298},                       // copyright, in the Exif sub-directory
    {"Image", 0x013b},                       // artist
    {"Image", 0x010e},                       // image description
    {"Photo", 0x9003},   {"Photo", 0x9291},  // date and time original, sub-seconds
    {"Photo", 0x9004},   {"Photo", 0x9292},  // digitised
    {"Image", 0x0132},   {"Photo", 0x9290},  // modified
    {"Image", 0x0112},                       // orientation
    {"GPSInfo", 0x0001}, {"GPSInfo", 0x0002}, {"GPSInfo", 0x0003},
    {"GPSInfo", 0x0004}, {"GPSInfo", 0x0005}, {"GPSInfo", 0x0006},
};

// IIM record 2 datasets: copyright, by-line, caption, keywords, the two
// dates and times, city, sublocation, province or state, country.
const uint16_t kIptcDatasets[] = {116, 80, 120, 25, 55, 60, 62, 63, 90, 92, 95, 101};

const char* const kXmpKeys[] = {
    "Xmp.dc.rights",       "Xmp.dc.creator",           "Xmp.dc.description",
    "Xmp.dc.subject",      "Xmp.photoshop.CreateDate", "Xmp.photoshop.DateCreated",
    "Xmp.xmp.ModifyDate",  "Xmp.xmp.Rating",           "Xmp.photoshop.City",
    "Xmp.photoshop.State", "Xmp.photoshop.Country",    "Xmp.Iptc4xmpCore.Location",
};

void Append(std::string& out, const std::string& key, const std::string& value) {
  out += out.empty() ? "" : ", ";
  out += key;
  out += '=';
  out += value;
}

bool ReadFile(const std::string& path, std::string& out) {
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const Exiv2::IptcData& iptc = image->iptcData();
    const Exiv2::XmpData& xmp = image->xmpData();
    for (const Tag& tag : kExifTags) {
      const Exiv2::ExifKey key(tag.code, tag.group);
      const auto found = exif.findKey(key);
      if (found != exif.end()) Append(out, key.key(), found->toString());
    }
    for (uint16_t dataset : kIptcDatasets) {
      const Exiv2::IptcKey key(dataset, Exiv2::IptcDataSets::application2);
      // Keywords and by-lines repeat; every one counts.
      for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.record() == key.record() && datum.tag() == key.tag()) {
          Append(out, key.key(), datum.toString());
        }
      }
    }
    for (const char* name : kXmpKeys) {
      const auto found = xmp.findKey(Exiv2::XmpKey(name));
      if (found != xmp.end()) Append(out, name, found->toString());
    }
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
    return false;
  }
}

bool WriteFile(const std::string& path, const std::string& copyright) {
  try {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->exifData()["Exif.Image.Copyright"] = copyright;
    image->iptcData()["Iptc.Application2.Copyright"] = copyright;
    image->xmpData()["Xmp.dc.rights"] = copyright;
    image->writeMetadata();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
    return false;
  }
}

void Collect(const std::string& argument, std::vector<std::string>& files) {
  std::error_code error;
  if (!std::filesystem::is_directory(argument, error)) {
    files.push_back(argument);
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argument, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* copyright = nullptr;
  if (argc > 2 && std::string(argv[1]) == "--write") {
    copyright = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: bare_exiv2 [--write TEXT] FILE|DIR...\n");
    return 2;
  }
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i) Collect(argv[i], files);
  std::sort(files.begin(), files.end());
  int failures = 0;
  std::string line;
  for (const std::string& file : files) {
    if (copyright != nullptr) {
      if (!WriteFile(file, copyright)) ++failures;
      continue;
    }
    line.clear();
    if (!ReadFile(file, line)) {
      ++failures;
      continue;
    }
    std::printf("%s: %s\n", file.c_str(), line.c_str());
  }
  return failures == 0 ? 0 : 1;
}
