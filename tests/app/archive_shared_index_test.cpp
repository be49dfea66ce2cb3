// The archive window and tarnwick-info.exe --index writing one index file at
// the same time: the window's indexing thread is under way when the process
// starts on the same folder. Both must finish without "database is locked",
// and the index must then answer as one built in a single run.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/control_ids.h"
#include "archive/archive_db.h"
#include "archive/archive_search.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "core/text.h"
#include "core/win_text.h"
#include "testing/fixture_writers.h"
#include "testing/harness.h"
#include "tests/info/run_tool.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char16_t* const kQueries[] = {u"", u"copper", u"猫耳", u"-lowres", u"steps=21", u"prompt:silver OR negative:silver", u"de", u"img1", u"path:more"};

// What a query finds, in the order found, with the stored times.
std::string answers(const std::string& indexPath) {
    ArchiveDb db = openArchiveForSearch(indexPath);
    std::string all;
    for (const char16_t* query : kQueries) {
        all += toUtf8(query) + " ->\n";
        for (const SearchHit& hit : searchArchive(db, parseQuery(query), {}).hits) all += hit.path + " " + std::to_string(hit.mtime) + "\n";
    }
    return all;
}

TEST(ArchiveSharedIndex, TheWindowAndTheCommandLineIndexOneFileAtOnce) {
    test::TempDir dir;
    HWND main = test::startMainWindow(dir);
    ASSERT_NE(main, nullptr);
    const std::string indexPath = toWtf8(dir.file(u"archive.sqlite"));

    // The window indexes "pics"; the process indexes "pics" too, and "more",
    // which only it has to read, so that both have images to store.
    const char* const words[] = {"copper", "silver", "猫耳", "lowres", "de", "lantern"};
    constexpr int kImages = 4000;
    for (const char* name : {"pics", "more"}) {
        fs::create_directories(dir.path() / name / "top");
        fs::create_directories(dir.path() / name / "sub");
        for (int i = 0; i < kImages; ++i) {
            const std::string prompt = std::string(words[i % 6]) + ", " + words[(i * 5) % 6] + ", " + name + " " + std::to_string(i);
            const std::string settings = "Steps: " + std::to_string(20 + i % 3) + ", Sampler: DDIM, Seed: " + std::to_string(i);
            dir.write(fs::path(name) / (i % 2 ? "sub" : "top") / ("img" + std::to_string(i) + ".png"),
                      fixtures::pngWithChunks({fixtures::iTXt("parameters", prompt + "\nNegative prompt: " + words[(i + 1) % 6] + "\n" + settings)}));
        }
    }
    const fs::path folder = dir.path() / "pics";
    const fs::path more = dir.path() / "more";
    const std::string folderPath = toWtf8(folder.u16string());
    {
        ArchiveDb db = openArchiveForIndex(indexPath, nullptr);
        addIndexedFolder(db, folderPath);
    }

    SendMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
    const HWND archive = FindWindowW(kArchiveWindowClass, nullptr);
    ASSERT_NE(archive, nullptr);
    const auto status = [&] { return windowText(GetDlgItem(archive, kIdArchiveStatus)); };

    // The window's thread is reading and storing when the process starts.
    SendMessageW(GetDlgItem(archive, kIdArchiveUpdate), BM_CLICK, 0, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return status().find(u" 件を読み込み中…") != std::u16string::npos; }, 120s)) << toUtf8(status());
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(archive, kIdArchiveUpdate))) << "the window's run ended before the process started";

    test::ToolRun tool;
    std::atomic<bool> toolDone{false};
    std::thread process([&] {
        tool = test::runTarnwickInfo({u"--index", u"--db", fromWtf8(indexPath), u"-j", u"2", folder.u16string(), more.u16string()}, dir.path());
        toolDone = true;
    });
    // Limits far beyond either run: they only keep a hang from stopping the suite.
    const bool windowDone = test::pumpUntil([&] { return IsWindowEnabled(GetDlgItem(archive, kIdArchiveUpdate)) != FALSE; }, 300s);
    const bool bothDone = test::pumpUntil([&] { return toolDone.load(); }, 300s);
    process.join();
    ASSERT_TRUE(windowDone) << toUtf8(status());
    ASSERT_TRUE(bothDone);

    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(tool.err.find("locked"), std::string::npos) << tool.err;
    // Its summary line: "more" was its own to add.
    EXPECT_NE(tool.err.find("追加 "), std::string::npos) << tool.err;
    EXPECT_EQ(tool.err.find("追加 0 件"), std::string::npos) << tool.err;
    EXPECT_EQ(status().rfind(u"追加 ", 0), 0u) << toUtf8(status());
    EXPECT_EQ(status().find(u"locked"), std::u16string::npos) << toUtf8(status());
    EXPECT_GE(ListView_GetItemCount(GetDlgItem(archive, kIdArchiveResults)), kImages);
    DestroyWindow(archive);
    EXPECT_TRUE(test::closeMainWindow());

    const std::string fresh = toWtf8(dir.file(u"fresh.sqlite"));
    {
        ArchiveDb db = openArchiveForIndex(fresh, nullptr);
        const std::string paths[] = {folderPath, toWtf8(more.u16string())};
        IndexOptions options;
        options.threads = 2;
        EXPECT_EQ(indexArchive(db, paths, options).added, static_cast<std::size_t>(2 * kImages));
    }
    const std::string shared = answers(indexPath);
    EXPECT_EQ(shared, answers(fresh));
    EXPECT_NE(shared.find("img1.png"), std::string::npos);
}

}  // namespace
}  // namespace viewer
