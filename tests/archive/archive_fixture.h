// Trees of small generator images with known prompts for the index tests, and
// tarnwick-info's archive commands run in-process.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/info/archive_command.h"
#include "archive/wtf8.h"
#include "testing/fixture_writers.h"

namespace viewer::test {

// A WebUI PNG: prompt, negative prompt and the settings line, in an iTXt chunk (UTF-8).
inline fixtures::Bytes webuiPng(const std::string& prompt, const std::string& negative, const std::string& settings) {
    return fixtures::pngWithChunks({fixtures::iTXt("parameters", prompt + "\nNegative prompt: " + negative + "\n" + settings)});
}

inline void writeFile(const std::filesystem::path& path, const fixtures::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The path as the archive stores it.
inline std::string archivePath(const std::filesystem::path& path) {
#ifdef _WIN32
    return toWtf8(path.u16string());
#else
    return path.string();
#endif
}

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline CliRun runArchive(const std::vector<std::string>& args, unsigned processors = 4) {
    CliRun run;
    ArchiveHost host;
    host.out = [&](std::string_view text) { run.out += text; };
    host.err = [&](std::string_view text) { run.err += text; };
    host.processors = processors;
    run.code = runArchiveCommand(args, host);
    return run;
}

// The lines (or NUL-ended items) of an output.
inline std::vector<std::string> itemsOf(const std::string& out, char end = '\n') {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t at = out.find(end); at != std::string::npos; at = out.find(end, start)) {
        items.push_back(out.substr(start, at - start));
        start = at + 1;
    }
    return items;
}

}  // namespace viewer::test
