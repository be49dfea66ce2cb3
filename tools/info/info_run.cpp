#include "tools/info/info_run.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/text.h"
#include "core/units.h"
#include "metadata/read_image_metadata.h"
#include "tools/info/folder_list.h"
#include "tools/info/info_format.h"
#include "tools/info/ordered_run.h"

namespace viewer {
namespace {

struct Options {
    bool json = false;
    bool recursive = false;
    unsigned jobs = 1;
    std::vector<std::u16string> paths;
};

// One record to print, in output order: a file to read, or a folder that
// could not be listed.
struct Job {
    std::u16string path;
    std::optional<std::u16string> folderError;
};

constexpr std::u16string_view kImageExtensions[] = {u".png", u".jpg", u".jpeg", u".webp"};

bool hasImageExtension(std::u16string_view name) {
    for (std::u16string_view ext : kImageExtensions) {
        if (name.size() <= ext.size()) continue;
        const std::u16string_view tail = name.substr(name.size() - ext.size());
        if (std::equal(tail.begin(), tail.end(), ext.begin(), [](char16_t a, char16_t b) {
                return (a >= u'A' && a <= u'Z' ? a + 32 : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

std::optional<unsigned> jobCount(std::u16string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    if (n < 1 || n > kMaxInfoJobs) return std::nullopt;
    return n;
}

// Parses the arguments; on a usage error writes the message and gives nothing.
std::optional<Options> parseOptions(std::span<const std::u16string> args, const InfoHost& host) {
    Options options;
    options.jobs = std::clamp(host.processors, 1u, kMaxInfoJobs);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::u16string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != u'-') {
            options.paths.push_back(arg);
        } else if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--json") {
            options.json = true;
        } else if (arg == u"-r") {
            options.recursive = true;
        } else if (arg.starts_with(u"-j")) {
            std::u16string_view value = std::u16string_view(arg).substr(2);
            if (value.empty() && i + 1 < args.size()) value = args[++i];
            const std::optional<unsigned> n = jobCount(value);
            if (!n) {
                host.err("tarnwick-info: -j needs a number of threads from 1 to " + std::to_string(kMaxInfoJobs) + "\n");
                host.err(kInfoUsage);
                return std::nullopt;
            }
            options.jobs = *n;
        } else {
            host.err("tarnwick-info: unknown option " + terminalLine(arg) + "\n");
            host.err(kInfoUsage);
            return std::nullopt;
        }
    }
    if (options.paths.empty()) {
        host.err(kInfoUsage);
        return std::nullopt;
    }
    return options;
}

// A folder's images in code-unit order of their names; with `recursive` its
// sub-folders too, each walked where its name sorts. Depth-first with a stack
// of its own, so a deep tree needs no deep recursion.
void addFolder(const std::u16string& folder, bool recursive, std::vector<Job>& jobs) {
    struct Open {
        std::u16string path;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Open> stack;
    auto open = [&](std::u16string path) {
        try {
            std::vector<FolderEntry> entries = listFolder(path);
            std::sort(entries.begin(), entries.end(),
                      [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
            stack.push_back({std::move(path), std::move(entries)});
        } catch (const std::runtime_error& e) {
            jobs.push_back({std::move(path), toWide(std::string_view(e.what()))});
        }
    };
    open(folder);
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const FolderEntry& entry = top.entries[top.next++];
        std::u16string path = joinPath(top.path, entry.name);
        if (entry.kind == EntryKind::File && hasImageExtension(entry.name)) {
            jobs.push_back({std::move(path), std::nullopt});
        } else if (entry.kind == EntryKind::Folder && recursive) {
            open(std::move(path));  // may move `top`; nothing of it is used after this
        }
    }
}

std::vector<Job> collectJobs(const Options& options) {
    std::vector<Job> jobs;
    for (const std::u16string& path : options.paths) {
        // Named files are read whatever they are called; a name that is no
        // folder is read as a file and fails with the file's message.
        if (isFolder(path)) addFolder(path, options.recursive, jobs);
        else jobs.push_back({path, std::nullopt});
    }
    return jobs;
}

OrderedOutput readRecord(const Job& job, bool json) {
    FileReport report;
    report.path = job.path;
    if (job.folderError) {
        report.error = job.folderError;
    } else {
        try {
            report.meta = readImageMetadata(job.path);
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
        failure.path = job.path;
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

int runInfo(std::span<const std::u16string> args, const InfoHost& host) {
    const std::optional<Options> options = parseOptions(args, host);
    if (!options) return kInfoExitUsage;

    const std::vector<Job> jobs = collectJobs(*options);
    Progress progress(host, jobs.size());
    int status = kInfoExitOk;
    std::size_t done = 0;
    OrderedRun run;
    run.count = jobs.size();
    run.threads = options->jobs;
    run.make = [&](std::size_t i) { return readRecord(jobs[i], options->json); };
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
