#include "tools/info/info_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/text.h"
#include "tools/info/folder_walk.h"
#include "tools/info/found_file_reader.h"
#include "tools/info/info_format.h"
#include "tools/info/ordered_run.h"

namespace viewer {
namespace {

// One record to print, in output order: a file to read, or a folder that
// could not be listed.
struct Job {
    FoundFile file;
    std::optional<std::u16string> folderError;
};

std::vector<Job> collectJobs(const InfoOptions& options) {
    std::vector<Job> jobs;
    const WalkVisitor visit{
        [&](FoundFile&& file) { jobs.push_back({std::move(file), std::nullopt}); },
        [&](const PathName& folder, const char* message) {
            jobs.push_back({FoundFile{nullptr, folder, folder}, toWide(std::string_view(message))});
        },
    };
    for (const PathName& path : options.paths) {
        // Named files are read whatever they are called; a name that is no
        // folder is read as a file and fails with the file's message.
        if (isFolder(path)) walkFolder(path, options.recursive, visit);
        else jobs.push_back({FoundFile{nullptr, path, path}, std::nullopt});
    }
    return jobs;
}

OrderedOutput readRecord(const Job& job, bool json, const FoundFileReader& reader) {
    FileReport report;
    report.path = displayPath(job.file.path);
    if (job.folderError) {
        report.error = job.folderError;
    } else {
        try {
            report.meta = reader.read(job.file);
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

// "done/total files, N files/s" on standard error, redrawn a few times a
// second and erased at the end. When standard output is the same terminal the
// line is taken away before each record, so records never mix with it.
class Progress {
public:
    Progress(const InfoHost& host, std::size_t total)
        : host_(host), total_(total), enabled_(host.errIsTerminal && total > kProgressMinFiles),
          start_(std::chrono::steady_clock::now()) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void beforeRecord() {
        if (enabled_ && host_.outIsTerminal) erase();
    }

    void afterRecord(std::size_t done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (shownWidth_ != 0 && now - lastDraw_ < kRedrawInterval && done != total_) return;
        lastDraw_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const auto rate = static_cast<unsigned long long>(seconds > 0 ? static_cast<double>(done) / seconds : 0);
        std::string line = "\rtarnwick-info: " + std::to_string(done) + "/" + std::to_string(total_) + " files, " +
                           std::to_string(rate) + " files/s";
        const std::size_t width = line.size() - 1;
        if (width < shownWidth_) line.append(shownWidth_ - width, ' ');  // over the longer line before
        host_.err(line);
        shownWidth_ = std::max(width, shownWidth_);
    }

    void finish() {
        if (enabled_) erase();
    }

private:
    static constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

    void erase() {
        if (shownWidth_ == 0) return;
        std::string blank(shownWidth_ + 2, ' ');
        blank.front() = '\r';
        blank.back() = '\r';
        host_.err(blank);
        shownWidth_ = 0;
    }

    const InfoHost& host_;
    std::size_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::size_t shownWidth_ = 0;
};

}  // namespace

int runInfo(std::span<const PathName> args, const InfoHost& host) {
    const std::optional<InfoOptions> options = parseInfoOptions(args, host.processors, host.err);
    if (!options) return kInfoExitUsage;

    const std::vector<Job> jobs = collectJobs(*options);
    Progress progress(host, jobs.size());
    int status = kInfoExitOk;
    const FoundFileReader reader;
    std::size_t done = 0;
    OrderedRun run;
    run.count = jobs.size();
    run.threads = options->jobs;
    run.make = [&](std::size_t i) { return readRecord(jobs[i], options->json, reader); };
    run.write = [&](OrderedOutput&& record) {
        if (record.failed) status = kInfoExitReadFailed;
        progress.beforeRecord();
        host.out(record.text);
        progress.afterRecord(++done);
    };
    run.onWorkerThread = host.onReaderThread;
    runOrdered(run);
    progress.finish();
    return status;
}

}  // namespace viewer
