#include "tools/info/info_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "core/text.h"
#include "core/folder_walk.h"
#include "core/work_meter.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"
#include "tools/info/info_format.h"
#include "tools/info/ordered_run.h"
#include "tools/info/progress_line.h"

namespace viewer {
namespace {

// One record to print, in output order: a file to read, or a folder that
// could not be listed.
struct Job {
    WalkedFile file;
    std::optional<std::u16string> folderError;
};

std::vector<Job> collectJobs(const InfoOptions& options, OpenFolders& folders) {
    std::vector<Job> jobs;
    const WalkVisitor visit{
        [&](WalkedFile&& file) { jobs.push_back({std::move(file), std::nullopt}); },
        [&](const PathName& folder, const char* message) {
            jobs.push_back({WalkedFile{nullptr, folder, folder}, toWide(std::string_view(message))});
        },
    };
    for (const PathName& path : options.paths) {
        // Named files are read whatever they are called; a name that is no
        // folder is read as a file and fails with the file's message.
        if (isFolderPath(path)) walkImages(path, options.recursive, folders, visit);
        else jobs.push_back({WalkedFile{nullptr, path, path}, std::nullopt});
    }
    return jobs;
}

// Out of memory on a reading thread: a worker's share (ordered_run.h) is
// spent at once, so the item is made again on the calling thread, alone over
// the budget as one thread would make it; there the failure is the record's.
void chargeOutOfMemory() { chargeWork(std::numeric_limits<std::size_t>::max()); }

// Writes the record of one job through `out`; returns whether it failed.
bool writeRecord(const Job& job, bool json, OpenFolders& folders, const WriteOutput& out) {
    FileReport report;
    report.path = displayPath(job.file.path);
    if (job.folderError) {
        report.error = job.folderError;
    } else {
        try {
            report.meta = readImageMetadata(openWalkedFile(folders, job.file, kMaxImageFileBytes));
            readSidecarsBesideWalked(report.meta, folders, job.file);
        } catch (const std::bad_alloc& e) {
            report.meta = ImageMetadata{};
            chargeOutOfMemory();
            report.error = toWide(std::string_view(e.what()));
        } catch (const std::exception& e) {
            // The readers raise their user-facing messages as UTF-8; anything else
            // still reports the file instead of ending the run.
            report.error = toWide(std::string_view(e.what()));
            report.meta = ImageMetadata{};
        }
    }
    const auto write = [&](const FileReport& r, const WriteOutput& to) {
        if (json) writeJsonLine(r, to);
        else writePlainBlock(r, to);
    };
    bool begun = false;
    try {
        write(report, [&](std::string_view piece) {
            begun = true;
            out(piece);
        });
        return report.error.has_value();
    } catch (const std::exception& e) {
        if (dynamic_cast<const std::bad_alloc*>(&e)) chargeOutOfMemory();
        // The writers make everything they derive before their first piece,
        // so this comes before any output but for a failure of the output
        // itself; then the line is ended so the next record starts its own.
        if (begun) out("\n");
        FileReport failure;
        failure.path = report.path;
        failure.error = toWide(std::string_view(e.what()));
        write(failure, out);
        return true;
    }
}

}  // namespace

int runInfo(std::span<const PathName> args, const InfoHost& host) {
    const std::optional<InfoOptions> options = parseInfoOptions(args, host.processors, host.err);
    if (!options) return kInfoExitUsage;

    OpenFolders folders;
    const std::vector<Job> jobs = collectJobs(*options, folders);
    // When standard output is the same terminal the line is taken away
    // before each record, so records never mix with it.
    ProgressLine progress(host.err, host.errIsTerminal);
    int status = kInfoExitOk;
    std::size_t done = 0;
    OrderedRun run;
    run.count = jobs.size();
    run.threads = options->jobs;
    run.make = [&](std::size_t i, const WriteOutput& out) { return writeRecord(jobs[i], options->json, folders, out); };
    run.write = [&](std::string_view piece) {
        if (host.outIsTerminal) progress.erase();
        host.out(piece);
    };
    run.ended = [&](bool failed) {
        if (failed) status = kInfoExitReadFailed;
        progress.show(++done, jobs.size());
    };
    run.onWorkerThread = host.onReaderThread;
    run.startThread = host.startThread;
    run.threadsShort = [&](std::size_t started, std::size_t asked) {
        host.err("tarnwick-info: " + threadsShortMessage(started, asked) + "\n");
    };
    runOrdered(run);
    progress.erase();
    return status;
}

}  // namespace viewer
