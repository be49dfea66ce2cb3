/*
 * Each read hands the file's path straight to readImageMetadata; folders_ stays null, so threads
 * share no state here.
 */
#include "tools/info/found_file_reader.h"

#include "metadata/read_image_metadata.h"

namespace viewer {

struct FoundFileReader::Folders {};

FoundFileReader::FoundFileReader() = default;
FoundFileReader::~FoundFileReader() = default;

ImageMetadata FoundFileReader::read(const FoundFile& file) const { return readImageMetadata(file.path); }

}  // namespace viewer
