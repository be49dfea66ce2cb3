#include "tools/info/found_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "core/file_descriptor.h"
#include "core/file_reader.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"

namespace viewer {

// The folders opened last, most recent first. Files come in walk order, so
// the threads need the folders of a few neighbouring files at a time; a
// folder the walk comes back to after a sub-folder is opened again.
struct FoundFileReader::Folders {
    static constexpr std::size_t kKeptOpen = 16;

    using Descriptor = std::shared_ptr<const FileDescriptor>;

    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<const WalkedFolder>, Descriptor>> recent;

    // The folder opened as it was listed, or nothing when that folder is not
    // there any more (removed, renamed, or something else put in its place).
    Descriptor open(const std::shared_ptr<const WalkedFolder>& folder) {
        const auto found = std::find_if(recent.begin(), recent.end(), [&](const auto& r) { return r.first == folder; });
        if (found != recent.end()) {
            std::rotate(recent.begin(), found, found + 1);
            return recent.front().second;
        }
        int fd;
        if (!folder->parent) {
            // The folder named on the command line, through a link if it was named so.
            fd = ::open(folder->name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            const Descriptor parent = open(folder->parent);
            if (!parent) return nullptr;
            fd = ::openat(parent->get(), folder->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        auto descriptor = std::make_shared<const FileDescriptor>(fd);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_dev != folder->device || status.st_ino != folder->inode) {
            return nullptr;
        }
        recent.insert(recent.begin(), {folder, descriptor});
        if (recent.size() > kKeptOpen) recent.pop_back();
        return descriptor;
    }
};

FoundFileReader::FoundFileReader() : folders_(std::make_unique<Folders>()) {}
FoundFileReader::~FoundFileReader() = default;

ImageMetadata FoundFileReader::read(const FoundFile& file) const {
    // O_NONBLOCK: a named pipe must not wait for a writer; the reader then
    // refuses it as a file it cannot position.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    Folders::Descriptor folder;
    if (!file.folder) {
        fd = ::open(file.name.c_str(), kFlags);
    } else {
        {
            const std::lock_guard lock(folders_->mutex);
            folder = folders_->open(file.folder);
        }
        if (folder) fd = ::openat(folder->get(), file.name.c_str(), kFlags | (file.throughLink ? 0 : O_NOFOLLOW));
    }
    // A descriptor that could not be had (-1) raises the open message.
    ImageMetadata meta = readImageMetadata(adoptFileDescriptor(fd, kMaxImageFileBytes));
    if (meta.info) return meta;

    // Sidecars by their bytes, from the folder the image was opened from (or,
    // for a file named on the command line, beside the name as given).
    const std::size_t slash = folder ? std::string::npos : file.name.rfind('/');
    readSidecarsAt(meta, folder ? folder->get() : AT_FDCWD, file.name,
                   displayPath(PathView(file.name).substr(slash == std::string::npos ? 0 : slash + 1)));
    return meta;
}

}  // namespace viewer
