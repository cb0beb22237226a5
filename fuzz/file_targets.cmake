# SPDX-License-Identifier: MIT
# The fuzz targets that read files with the concord tool's byte-level file
# code, which needs neither exiv2 nor the library: for each, the host
# sources compiled into it (concord_fuzz_<target>_sources) and the libraries
# it links (concord_fuzz_<target>_libraries). The fuzz build makes one
# executable of each; the regression suite compiles them all into one, so
# both read these lists.
set(concord_file_fuzz_targets host_file tiff_skeleton png_chunks webp_chunks)

# JPEG segments, image resources, IIM datasets, MD5.
set(concord_fuzz_host_file_sources
    ${PROJECT_SOURCE_DIR}/host/formats/iim_data.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/jpeg_segments.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/md5_digest.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/photoshop_irb.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/utf16.cpp)
set(concord_fuzz_host_file_libraries OpenSSL::Crypto)

# The TIFF skeleton, its directories read by range, and the edit a save
# makes of them.
set(concord_fuzz_tiff_skeleton_sources
    ${PROJECT_SOURCE_DIR}/host/disk/byte_source.cpp
    ${PROJECT_SOURCE_DIR}/host/disk/new_file_source.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/tiff_edit.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/tiff_skeleton.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/tiff_walk.cpp)

# The PNG and WebP chunk code, read by range and rewritten by range copy;
# PNG's compressed chunks need zlib.
set(concord_fuzz_chunk_sources
    ${PROJECT_SOURCE_DIR}/host/disk/buffered_reader.cpp
    ${PROJECT_SOURCE_DIR}/host/disk/byte_source.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/kept_stretches.cpp
    ${PROJECT_SOURCE_DIR}/host/disk/new_file_source.cpp)
set(concord_fuzz_png_chunks_sources
    ${concord_fuzz_chunk_sources}
    ${PROJECT_SOURCE_DIR}/host/formats/png_chunks.cpp
    ${PROJECT_SOURCE_DIR}/host/formats/zlib_inflate.cpp)
set(concord_fuzz_png_chunks_libraries ZLIB::ZLIB)
set(concord_fuzz_webp_chunks_sources
    ${concord_fuzz_chunk_sources}
    ${PROJECT_SOURCE_DIR}/host/formats/webp_chunks.cpp)

# The store's XMP packet decoder and encoder, with exiv2's XMP data; only
# where the store is built.
if(TARGET concord_store)
  list(APPEND concord_file_fuzz_targets xmp_packet)
  set(concord_fuzz_xmp_packet_sources)
  set(concord_fuzz_xmp_packet_libraries concord_store)
endif()
