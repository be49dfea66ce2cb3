// Brings the index up to date with the files below the given paths: reads
// new and changed images on several threads, stores them in batches (one
// transaction each, so a run stopped at any moment loses only its last
// batch), and drops the images that are gone.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>

#include "archive/archive_db.h"
#include "core/thread_start.h"

namespace viewer {

struct IndexOptions {
    unsigned threads = 1;
    // Runs `body` on each reading thread once it is set up for reading (on
    // Windows: COM for the JPEG reader). Empty: nothing to set up.
    std::function<void(const std::function<void()>& body)> onReaderThread;
    // Called on the calling thread after each stored batch: images read so far and to read in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Called on the calling thread after each batch of removed images: removed so far and to remove in all.
    std::function<void(std::size_t done, std::size_t total)> removalProgress;
    // Messages for the user (a path that is gone, a folder that cannot be listed).
    std::function<void(const std::string&)> notice;
    // Runs on a reading thread between a file's stamp and its read (tests).
    std::function<void(const std::string& path)> afterStamp;
    // Starts a reading thread (tests refuse some); empty: std::thread.
    StartThread startThread;
    // Set from another thread to stop: what was read is stored, the rest is left for the next run.
    const std::atomic<bool>* stop = nullptr;
};

// `paths` are absolute; a folder is indexed recursively and remembered, a
// file by itself. No paths: every folder indexed before.
// A path that does not exist is gone when its parent can be listed and does
// not hold it: its images are dropped and, a folder of the list, it leaves the
// list (counts.foldersGone). Otherwise it is out of reach (counts.outOfReach,
// "届きません: PATH") and keeps its images and its place. A named path that does
// not exist counts in counts.missing.
WriteCounts indexArchive(ArchiveDb& archive, std::span<const std::string> paths, const IndexOptions& options);

// Stops indexing `folder`: drops its images from the index in batches, telling
// `progress`, then the folder from the list. Stopped, it leaves the folder
// listed with the images not yet dropped, for the next time.
WriteCounts forgetFolder(ArchiveDb& archive, const std::string& folder,
                         const std::function<void(std::size_t done, std::size_t total)>& progress = {},
                         const std::atomic<bool>* stop = nullptr);

// "12,345"
std::string groupedNumber(std::size_t value);

// "追加 N 件、更新 N 件、削除 N 件、読めない画像 N 件"
std::string indexSummary(const WriteCounts& counts);

}  // namespace viewer
