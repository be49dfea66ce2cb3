#include "tools/info/info_run.h"

#include <exception>
#include <vector>

#include "core/text.h"
#include "metadata/read_image_metadata.h"
#include "tools/info/info_format.h"

namespace viewer {
namespace {

FileReport readReport(const std::u16string& path) {
    FileReport report;
    report.path = path;
    try {
        report.meta = readImageMetadata(path);
    } catch (const std::exception& e) {
        // The readers raise their user-facing messages as UTF-8; anything else
        // (out of memory) still reports the file instead of ending the run.
        report.error = toWide(std::string_view(e.what()));
        report.meta = ImageMetadata{};
    }
    return report;
}

}  // namespace

int runInfo(std::span<const std::u16string> args, const WriteUtf8& out, const WriteUtf8& err) {
    bool json = false;
    bool optionsEnded = false;
    std::vector<std::u16string> files;
    for (const std::u16string& arg : args) {
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == u"--json") {
            json = true;
        } else if (!optionsEnded && !arg.empty() && arg[0] == u'-') {
            err("tarnwick-info: unknown option " + utf8ForDisplay(arg) + "\n");
            err(kInfoUsage);
            return kInfoExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        err(kInfoUsage);
        return kInfoExitUsage;
    }

    int status = kInfoExitOk;
    for (const std::u16string& path : files) {
        const FileReport report = readReport(path);
        if (report.error) status = kInfoExitReadFailed;
        out(json ? formatJsonLine(report) : formatPlainBlock(report));
    }
    return status;
}

}  // namespace viewer
