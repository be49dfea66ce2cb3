/*
 * Works on the path as text alone; the disk is not touched.
 */
#include "thumbnails/thumbnail_cache_path.h"

namespace viewer {

std::string thumbnailCachePath(const std::string& indexPath) {
    constexpr char kSuffix[] = "-thumbnails";
    const std::size_t separator = indexPath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = indexPath.rfind('.');
    // In a.b/idx the dot is at 1 and nameStart at 4, so the suffix goes last.
    if (dot == std::string::npos || dot <= nameStart) return indexPath + kSuffix;
    return indexPath.substr(0, dot) + kSuffix + indexPath.substr(dot);
}

}  // namespace viewer
