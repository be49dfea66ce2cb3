// The loading thread: one pending request, stale results dropped on both
// sides, nothing leaked at close, and each failure shown where it belongs.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/control_ids.h"
#include "app/loader.h"
#include "app/main_window.h"
#include "app/open_image.h"
#include "core/window_messages.h"
#include "app/settings.h"
#include "core/file_reader.h"
#include "imaging/decode_image.h"
#include "metadata/detail_texts.h"
#include "metadata/image_metadata.h"
#include "metadata/read_image_metadata.h"
#include "testing/fixture_writers.h"
#include "testing/harness.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// What the loading thread has read, and a gate that holds one path's read
// until the test lets it go: "while A is being read" without guessing times.
struct ReadLog {
    // Guards every field below. The loading thread writes the log from the reader hooks while the
    // test's thread reads it and moves the gates.
    std::mutex mutex;
    // Serves both directions: the test waits on it for reads to begin, a held read waits on it for
    // its gate. Waiters with different conditions share it, so signals go out with notify_all.
    std::condition_variable changed;
    std::vector<std::u16string> started;
    // Counts decodes that ended, by returning or by throwing. A file that could not be read adds
    // nothing unless the decoder is still called.
    int finished = 0;
    std::map<std::u16string, bool> gates;  // path -> open; reads of a closed gate wait
    int fileReads = 0;
    const std::uint8_t* metadataBytes = nullptr;  // what the two readers were handed
    const std::uint8_t* decodedBytes = nullptr;

    // Run this only while no loading thread is alive: a held read keeps an iterator into gates
    // across its wait, and clearing the map would invalidate it.
    void reset() {
        std::lock_guard lock(mutex);
        started.clear();
        finished = 0;
        gates.clear();
        fileReads = 0;
        metadataBytes = nullptr;
        decodedBytes = nullptr;
    }
    // Call this before the path is opened. The hook looks for a gate once, when the read begins,
    // and a path without one passes straight through.
    void hold(const std::u16string& path) {
        std::lock_guard lock(mutex);
        gates[path] = false;
    }
    void release(const std::u16string& path) {
        {
            std::lock_guard lock(mutex);
            gates[path] = true;
        }
        // Sent after the lock's scope has ended, so the woken thread does not at once block on the
        // mutex again.
        changed.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard lock(mutex);
            for (auto& gate : gates) gate.second = true;
        }
        changed.notify_all();
    }
    // Counts reads since the last reset, not new ones. It blocks without pumping messages, so
    // results posted meanwhile stay in the window's queue. Returns false after ten seconds.
    bool waitStarted(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return started.size() >= count; });
    }
    std::vector<std::u16string> reads() {
        std::lock_guard lock(mutex);
        return started;
    }
    int finishedCount() {
        std::lock_guard lock(mutex);
        return finished;
    }
};

// Global because the reader hooks capture nothing, and because a loading thread can go on for a
// while after its window has closed.
ReadLog gLog;

// Wraps the real readers, so the tests exercise true file access and decoding while the log notes
// each step.
LoaderReaders instrumentedReaders() {
    LoaderReaders readers;
    readers.beforeRead = [](const std::u16string& path) {
        std::unique_lock lock(gLog.mutex);
        // Recorded before the gate is looked at, so waitStarted can report a read that is still
        // being held.
        gLog.started.push_back(path);
        gLog.changed.notify_all();
        const auto gate = gLog.gates.find(path);
        // The wait gives up the mutex, which lets release take it. The iterator stays good
        // meanwhile, because inserting other gates into a std::map does not move existing entries.
        if (gate != gLog.gates.end()) gLog.changed.wait(lock, [&] { return gate->second; });
    };
    readers.readFile = [](const std::u16string& path) {
        {
            // The lock covers only the counter. Holding it during the file access would stall a
            // test that asks the log something.
            std::lock_guard lock(gLog.mutex);
            ++gLog.fileReads;
        }
        return readFileBytes(path, kMaxImageFileBytes);
    };
    readers.readMetadata = [](std::span<const std::uint8_t> bytes) {
        {
            std::lock_guard lock(gLog.mutex);
            // Kept as an address to compare, never read through, since the buffer may be gone by
            // the time a test looks.
            gLog.metadataBytes = bytes.data();
        }
        return readImageMetadataFromBytes(bytes);
    };
    readers.decode = [](std::span<const std::uint8_t> bytes, std::uint32_t maxDimension, ImageSize* size) {
        {
            std::lock_guard lock(gLog.mutex);
            gLog.decodedBytes = bytes.data();
        }
        WebpImage image;
        try {
            image = decodeImageFromBytes(bytes, maxDimension, size);
        } catch (...) {
            // A failed decode counts as finished too, so a test waiting on the count does not
            // hang. The exception then goes on unchanged to the loader.
            std::lock_guard lock(gLog.mutex);
            ++gLog.finished;
            throw;
        }
        std::lock_guard lock(gLog.mutex);
        // The count rises before the image is handed back, so it does not yet mean that the window
        // has the result. Tests that need both also wait for isLoading to clear.
        ++gLog.finished;
        return image;
    };
    return readers;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Threads of earlier windows finish their last read on their own.
        ASSERT_TRUE(test::pumpUntil([] { return runningLoaderThreads() == 0; }));
        // Comes after the wait for zero threads, because a late read from the previous test would
        // otherwise write into the fresh log.
        gLog.reset();
        window_ = test::startMainWindow(dir_, {}, SW_SHOWNORMAL, instrumentedReaders());
        ASSERT_NE(window_, nullptr);
        // Fetched once per test. Tests that close the window stop using this pointer from then on,
        // while waitLoaded asks for the state anew on every turn.
        state_ = mainWindowStateOf(mainWindowHandle());
    }
    void TearDown() override {
        // Has to come first: a test that stopped early may have left a gate shut, and a thread
        // held there could not end.
        gLog.releaseAll();
        // Runs even when the test has already closed the window, so it must report success with
        // none open.
        EXPECT_TRUE(test::closeMainWindow());
        EXPECT_TRUE(test::pumpUntil([] { return runningLoaderThreads() == 0; })) << "the loading thread ends";
        // Checked once the thread is gone, as a running thread could still hold a record of its
        // own.
        EXPECT_EQ(liveLoadResults(), 0) << "no result record outlives the window";
    }
    // Pumps messages, which is what delivers the result. Calling it right after openImage is no
    // race, because openImage has set isLoading before it returns.
    bool waitLoaded() {
        return test::pumpUntil([] { return mainWindowStateOf(mainWindowHandle()) && !mainWindowStateOf(mainWindowHandle())->isLoading; });
    }
    // Waits, without handling messages, until a result sits in the queue.
    bool waitQueuedResult() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        MSG message;
        // Both filter bounds are the result message, so other posted messages are left alone, and
        // PM_NOREMOVE leaves the result for the window to take later.
        while (!PeekMessageW(&message, window_, WMU_LOAD_RESULT, WMU_LOAD_RESULT, PM_NOREMOVE)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Sleep(5);
        }
        return true;
    }

    // Outlives the window, since TearDown closes that before the fixture's members are destroyed.
    TempDir dir_;
    HWND window_ = nullptr;
    MainWindowState* state_ = nullptr;
};

const std::u16string kWithInfo = test::samplePath("webui-template-hires.png");
const std::u16string kWithoutText = test::samplePath("no-text.png");
// Used only as the request that is overwritten while pending, so its path matters and its contents
// do not.
const std::u16string kNovelAi = test::samplePath("novelai.png");

TEST_F(LoaderTest, ShowsTheImageItReadAndReportsSuccess) {
    openImage(*state_, kWithInfo);
    // No message has been handled since openImage, so a result cannot have arrived yet, however
    // fast the read was.
    EXPECT_TRUE(state_->isLoading);
    EXPECT_EQ(test::text(kIdStatus), u"画像と生成情報を読み取り中…");
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(state_->currentMetadata.info.has_value());
    EXPECT_EQ(test::text(kIdStatus), u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる");
    ASSERT_NE(state_->currentPreview, nullptr);
    // The bound applies to the longer side of the preview. The stored size is kept separately in
    // sourceWidth and sourceHeight.
    EXPECT_LE(std::max(state_->currentPreview->width, state_->currentPreview->height), kPreviewMaxDimension);
    EXPECT_GT(state_->sourceWidth, 0u);
    EXPECT_TRUE(state_->metadataError.empty());
    EXPECT_TRUE(state_->imageError.empty());
    ASSERT_FALSE(state_->promptSources.empty());
    EXPECT_EQ(state_->promptSources.front().key, u"generated");
    EXPECT_EQ(test::text(kIdPathLine), u"webui-template-hires.png");
}

TEST_F(LoaderTest, FileIsReadOnceAndBothReadersGetTheSameBytes) {
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(state_->currentMetadata.info.has_value());
    ASSERT_NE(state_->currentPreview, nullptr);
    std::lock_guard lock(gLog.mutex);
    EXPECT_EQ(gLog.fileReads, 1);
    EXPECT_NE(gLog.metadataBytes, nullptr);
    // Addresses tell one shared buffer from two equal copies. The single file read checked above
    // rules out a second buffer that happened to reuse the same address.
    EXPECT_EQ(gLog.metadataBytes, gLog.decodedBytes) << "the decoder works on the buffer the metadata reader saw";
}

TEST_F(LoaderTest, RememberedSourceKindIsSelectedAfterALoad) {
    // Set before the open, because the selection is made when the result arrives.
    state_->settings.source = u"template";
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(waitLoaded());
    ASSERT_LT(state_->selectedSource, state_->promptSources.size());
    EXPECT_EQ(state_->promptSources[state_->selectedSource].key, u"template");

    state_->settings.source = u"tipo";  // a kind the image lacks falls back to the generated one
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(waitLoaded());
    // Index 0 is the generated source, which stands first in the list for this image.
    EXPECT_EQ(state_->selectedSource, 0u);
    EXPECT_EQ(state_->settings.source, u"tipo") << "the fallback does not change the remembered kind";
}

TEST_F(LoaderTest, ImageWithoutTextsSaysSoInTheStatusLine) {
    openImage(*state_, kWithoutText);
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(state_->currentMetadata.info.has_value());
    EXPECT_TRUE(state_->promptSources.empty());
    EXPECT_NE(state_->currentPreview, nullptr);
    EXPECT_EQ(test::text(kIdStatus), u"生成情報なし。推測しません。詳細のRawも確認できます。");
}

// An image without texts whose parameters file lies beside it shows that
// file's information, and the extended information names the file first.
TEST_F(LoaderTest, AnImageWithoutTextsShowsItsSidecar) {
    // Copied into the temporary folder so that a text file with the same stem can lie beside it
    // without touching the samples.
    const auto image = dir_.path() / "beside.png";
    std::filesystem::copy_file(std::filesystem::path(kWithoutText), image);
    dir_.write("beside.txt", fixtures::bytesOf("a lighthouse\nSteps: 28, Seed: 9, ENSD: 31337"));
    openImage(*state_, image.u16string());
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(state_->currentMetadata.info.has_value());
    EXPECT_EQ(state_->currentMetadata.info->prompt, u"a lighthouse");
    ASSERT_TRUE(state_->currentMetadata.sidecar.has_value());
    EXPECT_EQ(state_->currentMetadata.sidecar->name, u"beside.txt");
    EXPECT_TRUE(state_->currentMetadata.texts.empty()) << "the image's texts stay its own";
    // Of the three settings in the file only ENSD is expected here. Steps and Seed do not appear
    // among the extended information.
    EXPECT_EQ(detailText(kDetailTabExtendedInfo, state_->currentMetadata, state_->promptSources, 0),
              u"サイドカー: beside.txt\nENSD: 31337\n");
}

TEST_F(LoaderTest, BurstWhileAnImageIsReadReadsOnlyTheFirstAndTheLast) {
    gLog.hold(kWithInfo);
    // C is held as well, so that its own result cannot reach the queue and be mistaken for A's
    // when the queue is examined.
    gLog.hold(kWithoutText);
    openImage(*state_, kWithInfo);
    // Without this wait the thread might not have taken A yet, and the next request would
    // overwrite A instead of waiting behind it.
    ASSERT_TRUE(gLog.waitStarted(1));
    openImage(*state_, kNovelAi);      // B: pending, then overwritten before it is taken
    openImage(*state_, kWithoutText);  // C
    gLog.release(kWithInfo);
    // C's read has begun, so the thread has already decided about A's result.
    ASSERT_TRUE(gLog.waitStarted(2));
    MSG queued;
    EXPECT_FALSE(PeekMessageW(&queued, window_, WMU_LOAD_RESULT, WMU_LOAD_RESULT, PM_NOREMOVE))
        << "the loading thread drops A's stale result instead of posting it";
    EXPECT_EQ(liveLoadResults(), 1) << "only C's record exists";
    gLog.release(kWithoutText);
    // The two finished decodes are A's and C's: A is decoded to the end although its result is
    // then dropped.
    ASSERT_TRUE(test::pumpUntil([] { return gLog.finishedCount() == 2 && !mainWindowStateOf(mainWindowHandle())->isLoading; }));
    // Gives an unwanted further read or message time to show before the log is compared.
    test::pumpFor(100ms);
    EXPECT_EQ(gLog.reads(), (std::vector<std::u16string>{kWithInfo, kWithoutText})) << "B is never read";
    EXPECT_EQ(state_->currentImagePath, kWithoutText);
    EXPECT_FALSE(state_->currentMetadata.info.has_value()) << "A's information never reaches the window";
    EXPECT_EQ(test::text(kIdStatus), u"生成情報なし。推測しません。詳細のRawも確認できます。");
}

TEST_F(LoaderTest, SamePathTwiceIsReadTwiceAndShownOnce) {
    gLog.hold(kWithInfo);
    openImage(*state_, kWithInfo);
    // Makes sure the first request has been taken. Still pending, it would be replaced by the
    // second and only one read would follow.
    ASSERT_TRUE(gLog.waitStarted(1));
    openImage(*state_, kWithInfo);
    gLog.releaseAll();
    // An equal path is not merged with the read in progress, so two decodes must end before the
    // window counts as loaded.
    ASSERT_TRUE(test::pumpUntil([] { return gLog.finishedCount() == 2 && !mainWindowStateOf(mainWindowHandle())->isLoading; }));
    EXPECT_EQ(gLog.reads().size(), 2u);
    EXPECT_TRUE(state_->currentMetadata.info.has_value());
}

TEST_F(LoaderTest, ResultThatArrivesAfterANewerRequestIsDroppedByTheWindow) {
    openImage(*state_, kWithInfo);
    // The wait handles no posted message, so A's result stays in the queue while the next request
    // is issued.
    ASSERT_TRUE(waitQueuedResult()) << "A's result is posted";
    EXPECT_EQ(liveLoadResults(), 1);
    openImage(*state_, kWithoutText);  // issued after A was posted, before the window saw it
    ASSERT_TRUE(test::pumpUntil([] { return gLog.finishedCount() == 2 && !mainWindowStateOf(mainWindowHandle())->isLoading; }));
    EXPECT_EQ(state_->currentImagePath, kWithoutText);
    EXPECT_FALSE(state_->currentMetadata.info.has_value()) << "A's result was thrown away on arrival";
    // Covers both records: the one refused on arrival and the one that was shown.
    EXPECT_EQ(liveLoadResults(), 0);
}

TEST_F(LoaderTest, ClosingWithAQueuedResultDestroysIt) {
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(waitQueuedResult());
    EXPECT_EQ(liveLoadResults(), 1);
    // Sent from the window's own thread, so it goes straight to the window procedure and overtakes
    // the result still in the queue.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(mainWindowHandle(), nullptr);
    EXPECT_EQ(liveLoadResults(), 0) << "WM_DESTROY drains the queue";
}

// A second start hands its path over while this window is being destroyed:
// draining the queue at WM_DESTROY delivers the sent WM_COPYDATA, whose
// handler must neither wait for the loader's lock nor open anything.
TEST_F(LoaderTest, HandOverArrivingWhileTheWindowIsDestroyedIsRefused) {
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(waitQueuedResult()) << "a result waits, so the drain looks at the queue";
    std::atomic<LRESULT> sent{-1};
    std::atomic<DWORD_PTR> answer{99};
    // Captures locals by reference, so every way out of the test has to join it first. Destroying
    // a joinable std::thread would also end the whole process.
    std::thread secondStart([&] {
        COPYDATASTRUCT copy{};
        copy.dwData = 1;
        // A size in bytes with the terminator included: a path of 10 units gives (10 + 1) * 2 =
        // 22.
        copy.cbData = static_cast<DWORD>((kWithoutText.size() + 1) * sizeof(char16_t));
        copy.lpData = const_cast<char16_t*>(kWithoutText.c_str());
        DWORD_PTR result = 0;
        // A send to another thread's window blocks until that thread handles it. The timeout keeps
        // this thread from hanging if that never happens.
        sent = SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 5000,
                                   &result);
        answer = result;
    });
    // This thread handles no message meanwhile (GetQueueStatus delivers
    // none), so the sent message is still waiting when the window goes.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    bool waiting = false;
    // The high word tells what is in the queue now. The low word tells only what was added since
    // the last check, and would miss a message seen on an earlier turn.
    while (!(waiting = (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0) &&
           std::chrono::steady_clock::now() < deadline) {
        Sleep(1);
    }
    if (!waiting) {
        secondStart.join();  // its send times out
        FAIL() << "the second start's WM_COPYDATA never waited in this thread's queue";
    }
    SendMessageW(window_, WM_CLOSE, 0, 0);
    secondStart.join();
    EXPECT_EQ(mainWindowHandle(), nullptr);
    // Result starts at 0, the same value as a refusal, so the answer alone could not tell a
    // refusal from a send that timed out.
    EXPECT_NE(sent.load(), 0) << "the message was answered, not timed out";
    EXPECT_EQ(answer.load(), 0u) << "a closing window refuses the path";
    EXPECT_EQ(liveLoadResults(), 0);
}

TEST_F(LoaderTest, ClosingWhileTheThreadWaitsEndsIt) {
    // The thread exists from the start of the window, before anything has been opened.
    EXPECT_EQ(runningLoaderThreads(), 1);
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(test::pumpUntil([] { return runningLoaderThreads() == 0; }));
    EXPECT_TRUE(gLog.reads().empty());
}

TEST_F(LoaderTest, ClosingWhileReadingLeavesThePendingRequestUnread) {
    gLog.hold(kWithInfo);
    openImage(*state_, kWithInfo);
    ASSERT_TRUE(gLog.waitStarted(1));
    openImage(*state_, kWithoutText);
    // The gate is still shut here, so closing has to return without waiting for the loading thread
    // to finish its read.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    gLog.releaseAll();
    EXPECT_TRUE(test::pumpUntil([] { return runningLoaderThreads() == 0; }));
    EXPECT_EQ(gLog.reads(), std::vector<std::u16string>{kWithInfo});
    EXPECT_EQ(liveLoadResults(), 0) << "the finished read is destroyed, not posted";
}

// A 4 x 2 bottom-up 24-bit BMP: the imaging component decodes it, the
// metadata reader does not take BMP files.
std::vector<std::uint8_t> tinyBmp() {
    const int width = 4;
    const int height = 2;
    // Twelve bytes, already a multiple of four, so the rows need no padding. Another width might.
    const std::uint32_t rowBytes = width * 3;
    const std::uint32_t pixelBytes = rowBytes * height;
    // 14 bytes of file header, 40 of info header and 24 of pixels make 78. The zero fill also
    // supplies the fields not set below, such as the compression field for plain RGB.
    std::vector<std::uint8_t> bmp(54 + pixelBytes, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    // A positive height marks the rows as stored from the bottom up.
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, pixelBytes);
    // Distinct values rather than a flat colour. The last, 23 * 20 = 460, wraps to 204.
    for (std::uint32_t i = 0; i < pixelBytes; ++i) bmp[54 + i] = static_cast<std::uint8_t>(i * 20);
    return bmp;
}

// The sample PNG with its IDAT chunks left out: every text chunk still reads,
// but there are no pixels to decode.
std::vector<std::uint8_t> withoutImageData(const std::vector<std::uint8_t>& png) {
    // The eight bytes of the PNG signature, so the input must be at least that long.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 8);
    std::size_t at = 8;
    // Twelve bytes is the smallest chunk: length, type and checksum around an empty body.
    while (at + 12 <= png.size()) {
        // PNG lengths are big-endian. The top byte is widened to unsigned first, so that shifting
        // it by 24 cannot run into the sign bit of an int.
        const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        const std::size_t total = 12 + length;
        if (at + total > png.size()) break;
        if (!std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT")) {
            // Copied whole with its checksum, which covers only this chunk and so stays valid
            // without its neighbours.
            out.insert(out.end(), png.begin() + at, png.begin() + at + total);
        }
        at += total;
    }
    return out;
}

TEST_F(LoaderTest, MetadataFailureStillShowsThePreviewAndPutsTheErrorInTheStatusLine) {
    const std::u16string bmp = dir_.file(u"picture.bmp");
    test::writeBytes(bmp, tinyBmp());
    openImage(*state_, bmp);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(state_->metadataError, u"対応形式はPNG・WebP・JPEGです。");
    // The metadata error takes the status line even though the picture itself could be shown.
    EXPECT_EQ(test::text(kIdStatus), state_->metadataError);
    ASSERT_NE(state_->currentPreview, nullptr);
    EXPECT_EQ(state_->currentPreview->width, 4u);
    EXPECT_EQ(state_->sourceWidth, 4u);
    EXPECT_EQ(state_->sourceHeight, 2u);
    EXPECT_TRUE(state_->imageError.empty());
}

TEST_F(LoaderTest, ImageFailureStillShowsTheTextsAndTheSuccessStatus) {
    const std::u16string broken = dir_.file(u"no-pixels.png");
    test::writeBytes(broken, withoutImageData(test::readBytes(kWithInfo)));
    openImage(*state_, broken);
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(state_->metadataError.empty());
    ASSERT_TRUE(state_->currentMetadata.info.has_value());
    EXPECT_EQ(state_->currentPreview, nullptr);
    EXPECT_FALSE(state_->imageError.empty());
    // The image failure does not displace the success message. It is told in the preview caption
    // instead.
    EXPECT_EQ(test::text(kIdStatus), u"生成情報を読み取りました。Alt+P / Alt+N コピー · Ctrl+D 1面/並べる");
    EXPECT_FALSE(test::text(kIdPromptText).empty());
    EXPECT_EQ(test::text(kIdPreviewCaption), u"プレビューを表示できません");
}

// An animated WebP whose VP8X header claims a canvas of width x height and
// that has no frames: its size is read from the header, then the canvas
// budget refuses it before anything is decoded.
std::vector<std::uint8_t> oversizedAnimatedWebp(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file;
    // Takes exactly four characters, so the literal's terminator is not written.
    auto text = [&](const char* four) { file.insert(file.end(), four, four + 4); };
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    text("RIFF");
    le(0, 4);  // patched below
    text("WEBP");
    text("VP8X");
    le(10, 4);
    le(0x02, 4);  // animation flag, then three reserved bytes
    // The canvas is stored less one in 24 bits, so 16384 becomes 16383, written FF 3F 00. A width
    // or height of 0 would wrap.
    le(width - 1, 3);
    le(height - 1, 3);
    text("ANIM");
    le(6, 4);
    le(0, 4);  // background colour
    le(0, 2);  // loop count
    // The RIFF size leaves out the first eight bytes: 12 + 18 + 14 gives a file of 44 and a size
    // of 36.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

TEST_F(LoaderTest, StoredSizeLearnedBeforeADecodingFailureIsKept) {
    const std::u16string huge = dir_.file(u"huge.webp");
    test::writeBytes(huge, oversizedAnimatedWebp(16384, 12000));
    openImage(*state_, huge);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(state_->currentPreview, nullptr);
    EXPECT_FALSE(state_->imageError.empty()) << "the canvas is over the budget";
    EXPECT_EQ(state_->sourceWidth, 16384u) << "the decoder reported the stored size before it failed";
    EXPECT_EQ(state_->sourceHeight, 12000u);
}

TEST_F(LoaderTest, BothFailuresKeepBothTextsAndTheStatusShowsTheMetadataError) {
    // The file is never created, so the read itself fails and neither reader has bytes to work on.
    const std::u16string missing = dir_.file(u"missing.png");
    openImage(*state_, missing);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(state_->metadataError, u"ファイルを開けません。場所とアクセス権を確認してください。");
    EXPECT_FALSE(state_->imageError.empty());
    EXPECT_EQ(test::text(kIdStatus), state_->metadataError);
    // With no bytes to take a size from, it stays at zero, unlike after a decoding failure that
    // comes once the header has been read.
    EXPECT_EQ(state_->sourceWidth, 0u);
}

}  // namespace
}  // namespace viewer
