// The readers added after the PNG text, UserComment and three generator
// parsers must leave every result of those untouched. basic_readers_baseline.jsonl
// holds tarnwick-info --json as it printed the shared corpus, the samples,
// the image fixtures and the kept fuzz inputs before those readers existed
// (run from the corpus's parent folder and from the checkout, so each path is
// relative). It is a frozen reference: regenerating it from a later build
// would make this test compare the program with itself. Two rows were changed
// by hand since, on purpose: novelai-v45-3char.png gained the prompt sources
// of its three characters, and nothing else of its record. Another likewise:
// comfyui-subgraph-krea2.png gained the source "テキスト生成の入力" (what its
// graph asked its text generator), and nothing else.
//
// A record whose file had an error or generation information then must come
// out byte for byte as it was. A record without either may now carry
// information from a further reader, but everything before it (its path, no
// error, its texts) must still be as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "metadata/read_image_metadata.h"
#include "testing/test_support.h"
#include "tools/info/info_format.h"

namespace viewer {
namespace {

struct BaselineRecord {
    std::string path;  // "corpus/NAME" or relative to the checkout
    std::string line;  // without its line feed
};

std::filesystem::path hostPath(std::string dir) {
#ifdef _WIN32
    // Wine maps the Unix root to drive Z:, so the build's Unix paths are reached there.
    if (!dir.empty() && dir.front() == '/') dir = "Z:" + dir;
#endif
    return std::filesystem::path(dir);
}

std::vector<BaselineRecord> readBaseline() {
    std::ifstream in(hostPath(TARNWICK_SOURCE_DIR) / "tests" / "info" / "basic_readers_baseline.jsonl", std::ios::binary);
    std::vector<BaselineRecord> records;
    constexpr std::string_view kPathStart = R"({"path":")";
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // Every path of the baseline is plain ASCII without quotes or escapes.
        if (line.rfind(kPathStart, 0) != 0) throw std::logic_error("baseline record without a path first: " + line);
        const std::size_t end = line.find('"', kPathStart.size());
        records.push_back({line.substr(kPathStart.size(), end - kPathStart.size()), line});
    }
    return records;
}

// What tarnwick-info prints for the file, read from `file` but named `path`.
std::string currentLine(const std::string& path, const std::filesystem::path& file) {
    FileReport report;
    report.path = toWide(path);
    try {
        report.meta = readImageMetadata(file.u16string());
    } catch (const std::exception& e) {
        report.error = toWide(std::string_view(e.what()));
        report.meta = ImageMetadata{};
    }
    std::string line = formatJsonLine(report);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Quotes inside a record's strings are escaped, so these members cannot be
// mistaken for text.
bool hadInformationOrError(const std::string& line) {
    return line.find(R"(,"error":null,)") == std::string::npos || line.find(R"(,"info":null,)") == std::string::npos;
}

// Up to where the generation information starts.
std::string beforeInfo(const std::string& line) { return line.substr(0, line.find(R"(,"info":)")); }

// Records are long (whole workflow graphs): a failure shows where they part.
std::string firstDifference(const std::string& now, const std::string& before) {
    std::size_t at = 0;
    while (at < now.size() && at < before.size() && now[at] == before[at]) ++at;
    const std::size_t from = at < 60 ? 0 : at - 60;
    return "records part at byte " + std::to_string(at) + "\n  now:    ..." + now.substr(from, 160) +
           "\n  before: ..." + before.substr(from, 160);
}

void expectUnchanged(const BaselineRecord& record, const std::filesystem::path& file) {
    const std::string now = currentLine(record.path, file);
    const bool whole = hadInformationOrError(record.line);
    const std::string have = whole ? now : beforeInfo(now);
    const std::string want = whole ? record.line : beforeInfo(record.line);
    EXPECT_TRUE(have == want) << record.path << ": " << firstDifference(have, want);
}

TEST(BasicReadersBaseline, CheckoutFilesReadAsBefore) {
    test::ComApartment com;
    std::size_t checked = 0;
    for (const BaselineRecord& record : readBaseline()) {
        if (record.path.rfind("corpus/", 0) == 0) continue;
        expectUnchanged(record, hostPath(TARNWICK_SOURCE_DIR) / record.path);
        ++checked;
    }
    // The samples, the image fixtures and the kept fuzz inputs of the baseline.
    EXPECT_EQ(checked, 15u);
}

TEST(BasicReadersBaseline, CorpusFilesReadAsBefore) {
    const std::filesystem::path corpus = hostPath(TARNWICK_CORPUS_DIR);
    std::error_code error;
    if (!std::filesystem::is_directory(corpus, error)) GTEST_SKIP() << "no corpus folder";
    test::ComApartment com;
    std::size_t checked = 0, defined = 0;
    for (const BaselineRecord& record : readBaseline()) {
        if (record.path.rfind("corpus/", 0) != 0) continue;
        expectUnchanged(record, corpus / record.path.substr(7));
        ++checked;
        if (hadInformationOrError(record.line)) ++defined;
    }
    EXPECT_EQ(checked, 52u);
    EXPECT_EQ(defined, 32u);
}

}  // namespace
}  // namespace viewer
