/*
 * Reads the image by its path, then passes the same metadata on to the sidecar reading.
 */
#include "tools/info/found_file_reader.h"

#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {

// Holds nothing, but unique_ptr needs the complete type to destroy it.
struct FoundFileReader::Folders {};

FoundFileReader::FoundFileReader() = default;
FoundFileReader::~FoundFileReader() = default;

ImageMetadata FoundFileReader::read(const FoundFile& file) const {
    ImageMetadata meta = readImageMetadata(file.path);
    readSidecarsBeside(meta, file.path);
    return meta;
}

}  // namespace viewer
