// The archive window's "集計" page: the facets of the results after each
// search, a click on a value adding its term, and "書き出し…" writing the
// results on a thread, as CSV with its byte order mark or as JSON Lines.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/control_ids.h"
#include "archive/archive_db.h"
#include "archive/indexer.h"
#include "archive/wtf8.h"
#include "archive_ui/archive_window.h"
#include "core/text.h"
#include "core/ui_hooks.h"
#include "core/win_text.h"
#include "testing/fixture_writers.h"
#include "testing/harness.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The prompt, a fixed negative prompt and the settings line become one "parameters" text, the
// layout the indexer reads back. The fixed "lowres" is what ends the CSV row checked in the export
// test.
fixtures::Bytes webuiPng(const std::string& prompt, const std::string& settings) {
    return fixtures::pngWithChunks({fixtures::iTXt("parameters", prompt + "\nNegative prompt: lowres\n" + settings)});
}

// Each test gets its own folder, an index already filled with five images, and the main and
// archive windows open on it. Controls are looked up again on each use rather than stored, and
// notifications are sent straight to the archive window, so no real mouse is needed.
class ArchiveFacetsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = test::startMainWindow(dir_);
        ASSERT_NE(window_, nullptr);
        const fs::path folder = dir_.path() / "pics";
        fs::create_directories(folder);
        for (int i = 0; i < 5; ++i) {
            // Images 0 to 2 carry the LoRA and have steps 20 to 22; images 3 and 4 have neither.
            // So the LoRA term and "steps=..22" each narrow five results to the same three.
            const std::string lora = i < 3 ? ", <lora:detail tweaker:0.8>" : "";
            dir_.write(fs::path("pics") / ("img" + std::to_string(i) + ".png"),
                       webuiPng("=cmd, 1girl" + lora, "Steps: " + std::to_string(20 + i) + ", Sampler: DDIM, Seed: -1, Model: animagine"));
        }
        // The index is filled before the archive window opens, so its first search already finds
        // the images.
        ArchiveDb db = openArchiveForIndex(toWtf8(dir_.file(u"archive.sqlite")), nullptr);
        const std::string paths[] = {toWtf8(folder.u16string())};
        indexArchive(db, paths, IndexOptions{});
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCmdArchive, 0), 0);
        ASSERT_TRUE(test::pumpUntil([&] { return archive() != nullptr; }));
    }
    void TearDown() override {
        // The handlers capture locals of the test body by reference, and those are gone by now, so
        // the handler is dropped before any window is closed.
        setChooseFileHandler({});
        // Null when setup stopped before the archive window opened.
        if (HWND archive = openArchiveWindow()) DestroyWindow(archive);
        EXPECT_TRUE(test::closeMainWindow());
    }

    HWND archive() const { return FindWindowW(kArchiveWindowClass, nullptr); }
    HWND item(int id) const { return GetDlgItem(archive(), id); }
    int facetRows() const { return ListView_GetItemCount(item(kIdArchiveFacets)); }
    std::u16string facetCell(int row, int column) const {
        wchar_t buffer[512] = {};
        ListView_GetItemText(item(kIdArchiveFacets), row, column, buffer, 512);
        return fromWide(buffer);
    }
    // Gives -1 when no row has the text, which lets callers poll while the list is still being
    // filled. The text must include the two leading spaces that value rows have and headings lack.
    int rowOf(const std::u16string& text) const {
        for (int r = 0; r < facetRows(); ++r) {
            if (facetCell(r, 0) == text) return r;
        }
        return -1;
    }
    std::u16string status() const { return windowText(item(kIdArchiveStatus)); }
    void showFacetsPage() {
        TabCtrl_SetCurSel(item(kIdArchivePages), 1);
        // TabCtrl_SetCurSel does not notify the parent, so the selection change is sent by hand;
        // without it the tab would move but the page would not switch.
        NMHDR header{item(kIdArchivePages), static_cast<UINT_PTR>(kIdArchivePages), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(archive(), WM_NOTIFY, kIdArchivePages, reinterpret_cast<LPARAM>(&header));
    }
    void click(int row) {
        NMITEMACTIVATE activate{};
        activate.hdr = {item(kIdArchiveFacets), static_cast<UINT_PTR>(kIdArchiveFacets), static_cast<UINT>(NM_CLICK)};
        activate.iItem = row;
        SendMessageW(archive(), WM_NOTIFY, kIdArchiveFacets, reinterpret_cast<LPARAM>(&activate));
    }

    test::TempDir dir_;
    HWND window_ = nullptr;
};

TEST_F(ArchiveFacetsPageTest, FacetsFollowTheSearchAndAClickAddsTheTerm) {
    // The folder page first; the switch shows the facets in its place.
    EXPECT_TRUE(IsWindowVisible(item(kIdArchiveFolders)));
    EXPECT_FALSE(IsWindowVisible(item(kIdArchiveFacets)));
    showFacetsPage();
    EXPECT_FALSE(IsWindowVisible(item(kIdArchiveFolders)));
    EXPECT_TRUE(IsWindowVisible(item(kIdArchiveFacets)));
    EXPECT_TRUE(IsWindowVisible(item(kIdArchiveExport)));

    // The facets arrive after the search, so the test waits for a value row before reading any
    // cell.
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf(u"  detail tweaker") >= 0; }));
    EXPECT_EQ(facetCell(0, 0), u"【生成元】");
    EXPECT_EQ(facetCell(1, 0), u"  Stable Diffusion WebUI");
    EXPECT_EQ(facetCell(1, 1), u"5");
    const int lora = rowOf(u"  detail tweaker");
    EXPECT_EQ(facetCell(lora, 1), u"3");

    // A heading adds nothing; a value adds its term, quoted, and the results follow.
    click(0);
    EXPECT_EQ(windowText(item(kIdArchiveQuery)), u"");
    SetWindowTextW(item(kIdArchiveQuery), L"1girl ");
    click(lora);
    EXPECT_EQ(windowText(item(kIdArchiveQuery)), u"1girl lora:\"detail tweaker\"");
    // Only images 0 to 2 have the LoRA.
    ASSERT_TRUE(test::pumpUntil([&] { return ListView_GetItemCount(item(kIdArchiveResults)) == 3; }));
    // The facets are counted again for the narrower results, off the window's thread.
    ASSERT_TRUE(test::pumpUntil([&] { return facetCell(1, 1) == u"3"; }));
    // A missing row gives an empty text, so the check fails plainly instead of reading row -1.
    EXPECT_EQ(rowOf(u"  DDIM") >= 0 ? facetCell(rowOf(u"  DDIM"), 1) : u"", u"3");
}

std::string fileText(const fs::path& path) {
    // Binary mode keeps "\r\n" as written; text mode on Windows would turn it into "\n" and the
    // CSV comparisons would fail.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(ArchiveFacetsPageTest, ExportWritesTheResultsAsCsvOrJsonLines) {
    showFacetsPage();
    // The upper bound is included: of steps 20 to 24, the values 20, 21 and 22 match.
    SetWindowTextW(item(kIdArchiveQuery), L"steps=..22");
    // Lets the window take in the new query before the export starts.
    test::pumpFor(50ms);
    const fs::path csv = dir_.path() / "out.csv";
    setChooseFileHandler([&](FileDialogKind kind, const std::u16string&) {
        EXPECT_EQ(kind, FileDialogKind::Export);
        return csv.u16string();
    });
    SendMessageW(archive(), WM_COMMAND, MAKEWPARAM(kIdArchiveExport, BN_CLICKED), reinterpret_cast<LPARAM>(item(kIdArchiveExport)));
    ASSERT_TRUE(test::pumpUntil([&] { return status() == u"3 件を書き出しました"; })) << toUtf8(status());
    // The row looked for below is image 2: steps 22, with cfg and size empty because its settings
    // name neither, and the prompt in quotes because it contains commas.
    const std::string text = fileText(csv);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFpath,modified,generator,model,sampler,steps,cfg,seed,size,prompt,negative\r\n", 0), 0u);
    // A prompt that starts like a formula is guarded; the seed -1 is a number and is not.
    EXPECT_NE(text.find(",animagine,DDIM,22,,-1,,\"'=cmd, 1girl, <lora:detail tweaker:0.8>\",lowres\r\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_.path() / "out.csv.part"));
    EXPECT_TRUE(IsWindowEnabled(item(kIdArchiveExport)));

    const fs::path jsonl = dir_.path() / "out.jsonl";
    setChooseFileHandler([&](FileDialogKind, const std::u16string&) { return jsonl.u16string(); });
    SendMessageW(archive(), WM_COMMAND, MAKEWPARAM(kIdArchiveExport, BN_CLICKED), reinterpret_cast<LPARAM>(item(kIdArchiveExport)));
    // The status may still show the same sentence from the CSV export, so the new file must exist
    // as well.
    ASSERT_TRUE(test::pumpUntil([&] { return fs::exists(jsonl) && status() == u"3 件を書き出しました"; })) << toUtf8(status());
    const std::string lines = fileText(jsonl);
    // Each record ends with a newline, the last one too, so three results give three.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_EQ(lines.rfind("{\"path\":\"", 0), 0u) << lines;
    EXPECT_NE(lines.find("\"steps\":\"22\""), std::string::npos);

    // Cancelled: nothing is written, nothing said.
    setChooseFileHandler([&](FileDialogKind, const std::u16string&) { return std::u16string(); });
    // Cleared first, so that the message left by the previous export is not taken for one from the
    // cancelled export.
    SetWindowTextW(item(kIdArchiveStatus), L"");
    SendMessageW(archive(), WM_COMMAND, MAKEWPARAM(kIdArchiveExport, BN_CLICKED), reinterpret_cast<LPARAM>(item(kIdArchiveExport)));
    // There is no event to wait for when nothing should happen, so a fixed time is given for a
    // wrong message to appear.
    test::pumpFor(100ms);
    EXPECT_EQ(status(), u"");
}

}  // namespace
}  // namespace viewer
