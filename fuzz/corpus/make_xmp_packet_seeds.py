#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the xmp_packet fuzz target into xmp_packet/
beside this script: XMP packets in the forms writers give them (compact
attributes, elements, structs, arrays of structs, language alternatives,
qualifiers, the packet wrapper, a sidecar's XML declaration). Standard
library only; the output is deterministic."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "xmp_packet")

NAMESPACES = (' xmlns:dc="http://purl.org/dc/elements/1.1/"'
              ' xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
              ' xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"'
              ' xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/"'
              ' xmlns:exif="http://ns.adobe.com/exif/1.0/"'
              ' xmlns:t="http://test.example/t/"')


def packet(body, attributes="", about=""):
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF'
            ' xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            '<rdf:Description rdf:about="%s"%s%s>%s</rdf:Description></rdf:RDF></x:xmpmeta>'
            % (about, NAMESPACES, attributes, body))


SEEDS = {
    "compact": packet("", ' xmp:Rating="3" photoshop:City="Lyon" dc:format="image/jpeg"'),
    "arrays": packet('<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b &amp; c</rdf:li></rdf:Bag>'
                     '</dc:subject><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>'
                     '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li>'
                     '<rdf:li xml:lang="de">D</rdf:li></rdf:Alt></dc:title>'),
    "structs": packet('<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">'
                      '<Iptc4xmpExt:City>Paris</Iptc4xmpExt:City></rdf:li></rdf:Bag>'
                      '</Iptc4xmpExt:LocationShown><exif:Flash exif:Fired="True"/>'
                      '<t:S><rdf:Description t:F="1"><t:L><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq>'
                      '</t:L></rdf:Description></t:S>'),
    "qualifiers": packet('<t:Q rdf:parseType="Resource"><rdf:value xml:lang="fr">v</rdf:value>'
                         '<t:q>1</t:q></t:Q><t:R rdf:resource="http://r"/><t:E/>'
                         '<exif:GPSTimeStamp>12:30:00</exif:GPSTimeStamp>'
                         '<exif:DateTimeOriginal>2020-01-02T03:04:05</exif:DateTimeOriginal>',
                         about="uuid:1"),
    "wrapped": ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
                + packet('<dc:description>d</dc:description>') + " " * 64
                + '<?xpacket end="w"?>'),
    "sidecar": '<?xml version="1.0" encoding="UTF-8"?>\n' + packet('<t:A>1</t:A>') + "\n",
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
