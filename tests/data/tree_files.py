#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Small JPEGs for the tests of keyword trees and regions, one per case, laid
out byte by byte with scripts/image_bytes.py: a 16x16 grey picture with Exif
(its orientation), an XMP packet holding the case's forms as the programs
that write them lay them out, and an IPTC block whose digest matches, with
the flat keywords in dc:subject and IPTC 2:25.

Keyword trees:
  lightroom      lr:hierarchicalSubject alone, the leaves flat
  digikam        digiKam:TagsList alone (a Seq, "/" between levels)
  microsoft      MicrosoftPhoto:LastKeywordXMP alone, under the namespace
                 ExifTool writes (without its last "/")
  mwg            mwg-kw:Keywords alone, Applied said only where it differs
                 from the default
  disagree       lr says Places|France|Paris, digiKam Places/France/Lyon
  shared_leaf    two paths end in "Jaguar", which the flat keywords hold
  slash_level    lr holds Music|AC/DC, digiKam spells it Music/AC/DC
  faulty         lr holds "Places||Paris", an item with an empty level
  leaf_missing   lr holds Places|Paris, the flat keywords only "Places"
  plain          no tree, no regions: flat keywords only
  iptc_edited    four paths in lr, two ending in "Jaguar"; another program
                 took "Paris" and "Jaguar" out of the IPTC keywords, so the
                 digest differs
Regions (Ann's face at x 0.4, y 0.35, w 0.2, h 0.3 of the stored image):
  mp             MP:RegionInfo alone
  mwg_regions    mwg-rs:Regions alone (centre 0.5, 0.5), and a pet
  mp_rotated6    MP alone, Cy's face at x 0.1, y 0.2, w 0.3, h 0.4 of the
                 stored image, the photo turned a quarter clockwise to be
                 shown
  mp_rotated8    the same, turned a quarter counter-clockwise
  mwg_rotated8   mwg-rs holding Cy's face (centre 0.25, 0.4), MP an old
                 rectangle of another person, turned counter-clockwise
  resized        mwg-rs in pixels of the 3200 x 3200 image it was drawn on,
                 MP holding an old rectangle of another person
  outside        MP with a rectangle past the right edge
  other_shape    mwg-rs drawn on a 4000 x 3000 image

  tree_files.py CASE OUT
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from image_bytes import (Ifd, exif_segment, iim, iptc_resources, jfif,  # noqa: E402
                         jpeg_image_segments, photoshop_segment, short, tiff_bytes, undefined,
                         xmp_packet, xmp_segment)

NAMESPACES = {
    "dc": "http://purl.org/dc/elements/1.1/",
    "lr": "http://ns.adobe.com/lightroom/1.0/",
    "mwg-kw": "http://www.metadataworkinggroup.com/schemas/keywords/",
    "digiKam": "http://www.digikam.org/ns/1.0/",
    "MicrosoftPhoto": "http://ns.microsoft.com/photo/1.0",
    "mwg-rs": "http://www.metadataworkinggroup.com/schemas/regions/",
    "stArea": "http://ns.adobe.com/xmp/sType/Area#",
    "stDim": "http://ns.adobe.com/xap/1.0/sType/Dimensions#",
    "MP": "http://ns.microsoft.com/photo/1.2/",
    "MPRI": "http://ns.microsoft.com/photo/1.2/t/RegionInfo#",
    "MPReg": "http://ns.microsoft.com/photo/1.2/t/Region#",
}


def array(name, items, kind="Bag"):
    lis = "".join(f"<rdf:li>{item}</rdf:li>" for item in items)
    return f"<{name}><rdf:{kind}>{lis}</rdf:{kind}></{name}>"


def mwg_node(keyword, children=(), applied=None):
    out = f'<rdf:li rdf:parseType="Resource"><mwg-kw:Keyword>{keyword}</mwg-kw:Keyword>'
    if applied is not None:
        out += f"<mwg-kw:Applied>{applied}</mwg-kw:Applied>"
    if children:
        out += "<mwg-kw:Children><rdf:Bag>" + "".join(children) + "</rdf:Bag></mwg-kw:Children>"
    return out + "</rdf:li>"


def mwg_keywords(*nodes):
    return ('<mwg-kw:Keywords rdf:parseType="Resource"><mwg-kw:Hierarchy><rdf:Bag>' +
            "".join(nodes) + "</rdf:Bag></mwg-kw:Hierarchy></mwg-kw:Keywords>")


def mwg_region(name, kind, x, y, w, h, unit="normalized"):
    return (f'<rdf:li><rdf:Description mwg-rs:Name="{name}" mwg-rs:Type="{kind}">'
            f'<mwg-rs:Area stArea:x="{x}" stArea:y="{y}" stArea:w="{w}" stArea:h="{h}" '
            f'stArea:unit="{unit}"/></rdf:Description></rdf:li>')


def mwg_regions(regions, width, height):
    return ('<mwg-rs:Regions rdf:parseType="Resource">'
            f'<mwg-rs:AppliedToDimensions stDim:w="{width}" stDim:h="{height}" stDim:unit="pixel"/>'
            "<mwg-rs:RegionList><rdf:Bag>" + "".join(regions) +
            "</rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>")


def mp_regions(*people):
    lis = "".join(f'<rdf:li MPReg:Rectangle="{rect}" MPReg:PersonDisplayName="{name}"/>'
                  for rect, name in people)
    return ('<MP:RegionInfo rdf:parseType="Resource"><MPRI:Regions><rdf:Bag>' + lis +
            "</rdf:Bag></MPRI:Regions></MP:RegionInfo>")


ANN_MP = ("0.4, 0.35, 0.2, 0.3", "Ann")
ANN_MWG = mwg_region("Ann", "Face", 0.5, 0.5, 0.2, 0.3)
CY_MP = ("0.1, 0.2, 0.3, 0.4", "Cy")
PARIS = ["Places", "France", "Paris"]

# Each case: the XMP elements, the flat keywords, the orientation.
CASES = {
    "lightroom": ([array("lr:hierarchicalSubject", ["Places|France|Paris", "People|Ann"])],
                  ["Paris", "Ann"], 1),
    "digikam": ([array("digiKam:TagsList", ["Places/France/Paris", "People/Ann"], "Seq")],
                ["Paris", "Ann"], 1),
    "microsoft": ([array("MicrosoftPhoto:LastKeywordXMP", ["Places/France/Paris", "People/Ann"])],
                  ["Paris", "Ann"], 1),
    "mwg": ([mwg_keywords(mwg_node("Places", [mwg_node("France", [mwg_node("Paris")])]),
                          mwg_node("People", [mwg_node("Ann")]))], ["Paris", "Ann"], 1),
    "disagree": ([array("lr:hierarchicalSubject", ["Places|France|Paris"]),
                  array("digiKam:TagsList", ["Places/France/Lyon"], "Seq")], ["Paris"], 1),
    "shared_leaf": ([array("lr:hierarchicalSubject", ["Animals|Jaguar", "Cars|Jaguar"])],
                    ["Jaguar"], 1),
    "slash_level": ([array("lr:hierarchicalSubject", ["Music|AC/DC"]),
                     array("digiKam:TagsList", ["Music/AC/DC"], "Seq")], ["AC/DC"], 1),
    "faulty": ([array("lr:hierarchicalSubject", ["Places||Paris", "People|Ann"])], ["Ann"], 1),
    "leaf_missing": ([array("lr:hierarchicalSubject", ["Places|Paris"])], ["Places"], 1),
    "plain": ([], ["river"], 1),
    "iptc_edited": ([array("lr:hierarchicalSubject", ["Places|France|Paris", "People|Ann",
                                                      "Animals|Jaguar", "Cars|Jaguar"])],
                    ["Paris", "Ann", "Jaguar"], 1, ["Ann"]),
    "mp": ([mp_regions(ANN_MP)], ["river"], 1),
    "mwg_regions": ([mwg_regions([ANN_MWG, mwg_region("Rex", "Pet", 0.25, 0.75, 0.1, 0.1)], 16, 16)],
                    ["river"], 1),
    "mp_rotated6": ([mp_regions(CY_MP)], ["river"], 6),
    "mp_rotated8": ([mp_regions(CY_MP)], ["river"], 8),
    "mwg_rotated8": ([mwg_regions([mwg_region("Cy", "Face", 0.25, 0.4, 0.3, 0.4)], 16, 16),
                      mp_regions(("0.1, 0.1, 0.1, 0.1", "Bob"))], ["river"], 8),
    "resized": ([mwg_regions([mwg_region("Ann", "Face", 1600, 1600, 640, 960, "pixel")], 3200, 3200),
                 mp_regions(("0.1, 0.1, 0.1, 0.1", "Bob"))], ["river"], 1),
    "outside": ([mp_regions(("0.9, 0.35, 0.2, 0.3", "Ann"))], ["river"], 1),
    "other_shape": ([mwg_regions([ANN_MWG], 4000, 3000)], ["river"], 1),
}


def exif(orientation):
    return tiff_bytes(Ifd({0x0112: short(orientation), 0x8769: Ifd({0x9000: undefined(b"0231")})}))


def xmp(elements, flat):
    names = "".join(f'\n    xmlns:{prefix}="{uri}"' for prefix, uri in NAMESPACES.items())
    body = f"""<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""{names}>
   {array("dc:subject", flat)}
   {"".join(elements)}
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>"""
    return xmp_packet(body, 400)


def iim_block(flat):
    return iim([(1, 90, b"\x1b%G"), (2, 0, struct.pack(">H", 4))] + [(2, 25, k) for k in flat])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.exit("usage: tree_files.py CASE OUT; cases: " + ", ".join(CASES))
    elements, flat, orientation, *edited = CASES[sys.argv[1]]
    # IPTC keywords another program changed keep the digest of those before.
    iptc = iim_block(edited[0]) if edited else iim_block(flat)
    data = (b"\xFF\xD8" + jfif() + exif_segment(exif(orientation)) +
            xmp_segment(xmp(elements, flat)) +
            photoshop_segment(iptc_resources(iptc, digest_of=iim_block(flat))) +
            jpeg_image_segments())
    with open(sys.argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
