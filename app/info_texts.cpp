/*
 * Each function here builds its string from its arguments alone and keeps nothing between calls,
 * so they can run in any order and be tested without a page. Two helpers carry the shared rules:
 * one writes numbers in decimal, the other finds the dot where a file name's extension begins. The
 * stem and the extension are cut at that same dot, so joined together they give the file name
 * back.
 */
#include "app/info_texts.h"

#include <array>

#include "core/windows_path.h"

namespace viewer {
namespace {

// Indexed by source kind, so the order of the labels must follow the numbering of the kinds.
constexpr std::array<std::u16string_view, kSourceKindCount> kSourceButtonLabels = {
    u"生成後", u"元入力 抽選前", u"Hires", u"TIPO", u"その他 ▾",
};

// Takes digits from the low end and puts each in front: 832 grows as "2", "32", "832". The test
// stands at the end of the loop so that 0 still gives "0".
std::u16string decimal(std::uint64_t value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// Index of the dot that starts the extension of a file name, or npos.
std::size_t extensionDot(std::u16string_view name) {
    // Without this test ".." would split at its second dot into the stem "." and the extension
    // ".".
    if (name == u"." || name == u"..") return std::u16string_view::npos;
    const std::size_t dot = name.rfind(u'.');
    // A dot at index 0 belongs to the name, so ".png" is all stem, while "a.tar.gz" splits at
    // index 5 into "a.tar" and ".gz".
    if (dot == 0 || dot == std::u16string_view::npos) return std::u16string_view::npos;
    return dot;
}

}  // namespace

std::u16string cardTitle(const PromptSource* source, bool negative) {
    std::u16string title = source ? source->label : u"情報なし";
    title += negative ? u" · Negative " : u" · Prompt ";
    // A null source counts as length 0, which gives "情報なし · Prompt 0字".
    const std::size_t length = source ? (negative ? source->negative.size() : source->prompt.size()) : 0;
    title += decimal(length);
    title += u"字";
    return title;
}

std::u16string fileStem(std::u16string_view path) {
    const std::u16string name = pathFileName(path);
    const std::size_t dot = extensionDot(name);
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

std::u16string fileExtension(std::u16string_view path) {
    const std::u16string name = pathFileName(path);
    const std::size_t dot = extensionDot(name);
    return dot == std::u16string_view::npos ? std::u16string() : name.substr(dot);
}

std::u16string pathLineText(std::u16string_view imagePath) {
    return imagePath.empty() ? u"画像をドロップ / Ctrl+O" : pathFileName(imagePath);
}

std::u16string generatorLineText(bool isLoading, const GenerationInfo* info) {
    if (isLoading) return u"読み込み中…";
    return info ? info->generator : u"生成情報なし";
}

std::u16string factsLineText(std::u16string_view imagePath, std::uint32_t width, std::uint32_t height) {
    if (width == 0) return {};
    return decimal(width) + u"×" + decimal(height) + u" · " + fileExtension(imagePath);
}

std::u16string previewCaptionText(bool isLoading, bool hasPreview, std::u16string_view imageError) {
    if (isLoading) return u"読み取り中…";
    if (hasPreview) return u"クリック / Enterで拡大";
    if (!imageError.empty()) return u"プレビューを表示できません";
    return u"ここへドロップ / Ctrl+O";
}

std::u16string canvasTipText(std::u16string_view imageError) {
    return imageError.empty() ? u"クリック / Enter / Spaceで拡大" : std::u16string(imageError);
}

std::u16string_view sourceButtonLabel(std::size_t kind) {
    // A kind past the end of the table falls back to the label of kOtherSourceKind instead of
    // reading outside the array.
    return kSourceButtonLabels[kind < kSourceKindCount ? kind : kOtherSourceKind];
}

std::u16string sourceButtonTip(std::size_t kind, bool kindExists) {
    return kindExists ? std::u16string(sourceButtonLabel(kind)) : kMissingKindTip;
}

std::u16string noSourcePromptText(bool isLoading) {
    return isLoading ? u"読み込み中…" : u"生成情報はありません。元入力を推測しません。詳細のRawも確認できます。";
}

std::u16string expanderLabel(bool details) {
    return details ? u"▾ 詳細：拡張情報 / ワイルドカード / Raw" : u"▸ 詳細：拡張情報 / ワイルドカード / Raw";
}

std::u16string noticeText(const NoticeInput& in) {
    // The first condition that holds wins, so the order of these tests is the order of importance.
    if (!in.metadataError.empty()) return std::u16string(in.metadataError);
    if (in.noInfo) return kNoInfoNotice;
    if (in.haveSources && !in.selectedKeyIsRemembered) return kMissingRememberedKindNotice;
    return in.pairedHidden ? kPairedHiddenHint : u"";
}

std::u16string copiedStatusText(std::u16string_view label, std::u16string_view text) {
    return u"✓ コピーしました：" + std::u16string(label) + u"（" + decimal(text.size()) + u"字）";
}

std::u16string proposedSaveName(std::u16string_view imagePath, std::u16string_view suffix) {
    std::u16string stem = fileStem(imagePath);
    // The cut applies to the stem alone: a stem of 100 units becomes 80, and the suffix and ".txt"
    // are added in full after it.
    if (stem.size() > kMaxSaveStemUnits) stem.resize(kMaxSaveStemUnits);
    return stem + std::u16string(suffix) + u".txt";
}

std::u16string promptFileText(const PromptSource& source) {
    return source.prompt + u"\nNegative prompt: " + source.negative + u"\n";
}

}  // namespace viewer
