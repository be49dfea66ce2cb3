#include "tools/info/info_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/text.h"
#include "core/folder_walk.h"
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

OrderedOutput readRecord(const Job& job, bool json, OpenFolders& folders) {
    FileReport report;
    report.path = displayPath(job.file.path);
    if (job.folderError) {
        report.error = job.folderError;
    } else {
        try {
            report.meta = readImageMetadata(openWalkedFile(folders, job.file, kMaxImageFileBytes));
            readSidecarsBesideWalked(report.meta, folders, job.file);
        } catch (const std::exception& e) {
            // The readers raise their user-facing messages as UTF-8; anything else
            // (out of memory) still reports the file instead of ending the run.
            report.error = toWide(std::string_view(e.what()));
            report.meta = ImageMetadata{};
        }
    }
    OrderedOutput record;
    record.failed = report.error.has_value();
    try {
        record.text = json ? formatJsonLine(report) : formatPlainBlock(report);
    } catch (const std::exception& e) {
        FileReport failure;
        failure.path = report.path;
        failure.error = toWide(std::string_view(e.what()));
        record.failed = true;
        record.text = json ? formatJsonLine(failure) : formatPlainBlock(failure);
    }
    return record;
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
    run.make = [&](std::size_t i) { return readRecord(jobs[i], options->json, folders); };
    run.write = [&](OrderedOutput&& record) {
        if (record.failed) status = kInfoExitReadFailed;
        if (host.outIsTerminal) progress.erase();
        host.out(record.text);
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
