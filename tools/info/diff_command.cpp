/*
 * Compares the generation information of two image files and reports it as text or one JSON
 * object, with the exit status telling whether they differ. runDiffCommand has the arguments
 * parsed, reads both files and their sidecars through one shared OpenFolders, and prints what
 * compareGenerationInfo finds. The append helpers build the JSON by adding to a single string in
 * order, so their calls must follow the nesting of the object.
 */
#include "tools/info/diff_command.h"

#include <exception>
#include <optional>
#include <vector>

#include "compare/diff_text.h"
#include "core/text.h"
#include "tags/prompt_tags.h"
#include "core/folder_walk.h"
#include "metadata/read_image_metadata.h"
#include "metadata/sidecar_files.h"
#include "tools/info/info_format.h"

namespace viewer {
namespace {

struct DiffOptions {
    bool json = false;
    std::vector<PathName> paths;
};

// Returns nothing once the error and the usage text have been written, so the caller only has to
// pick the exit status.
std::optional<DiffOptions> parseDiffOptions(std::span<const PathName> args, const WriteUtf8& err) {
    using Char = PathName::value_type;
    DiffOptions options;
    CommandGrammar<Char> grammar;
    // The option holds a reference to options.json and writes to it during parsing, so options
    // must stay alive and in place until parseCommandLine returns.
    grammar.options = {flagOption<Char>("--json", options.json)};
    grammar.operands = "the files";
    grammar.show = [](ArgView<Char> arg) { return terminalLine(displayPath(arg)); };
    // Drops the command word: from "--diff --json a b" the grammar sees "--json a b". The check
    // for empty arguments keeps subspan from starting past the end.
    ParsedCommandLine<Char> parsed = parseCommandLine(args.subspan(args.empty() ? 0 : 1), grammar);
    // A grammar error keeps its own message; the operands are counted only when parsing succeeded,
    // so one path or three end here.
    if (!parsed.error && parsed.operands.size() != 2) parsed.error = "--diff compares exactly two files";
    if (parsed.error) {
        err("tarnwick-info: " + *parsed.error + "\n");
        err(kUsage);
        return std::nullopt;
    }
    options.paths = std::move(parsed.operands);
    return options;
}

// The comma belongs to the key that follows it, so the first key of an object must pass `first`.
// The key is written unescaped and has to be plain text; the caller appends the value next.
void appendKey(std::string& out, std::string_view key, bool first = false) {
    if (!first) out.push_back(',');
    out.push_back('"');
    out += key;
    out += "\":";
}

// A JSON list of `items`, each written by `appendItem`.
template <class Items, class AppendItem>
void appendList(std::string& out, const Items& items, AppendItem appendItem) {
    // Separators go before every item but the first, so an empty list becomes [] and none ends in
    // a comma.
    out.push_back('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.push_back(',');
        first = false;
        appendItem(item);
    }
    out.push_back(']');
}

void appendTexts(std::string& out, const std::vector<std::u16string>& texts) {
    appendList(out, texts, [&](const std::u16string& text) { out += jsonString(text); });
}

// {"KEY": NAME, "a": A, "b": B}: a weight or a setting that differs.
void appendChange(std::string& out, std::string_view key, std::string_view name, std::string_view a,
                  std::string_view b) {
    // `name`, `a` and `b` are copied as they are, so callers must pass finished JSON: texts
    // through jsonString, weights as the bare output of formatWeight.
    out.push_back('{');
    appendKey(out, key, true);
    out += name;
    appendKey(out, "a");
    out += a;
    appendKey(out, "b");
    out += b;
    out.push_back('}');
}

void appendPrompt(std::string& out, const PromptDiff& diff) {
    out.push_back('{');
    appendKey(out, "mode", true);
    out += diff.mode == PromptDiffMode::Tags ? "\"tags\"" : "\"words\"";
    appendKey(out, "removed");
    appendTexts(out, diff.removed);
    appendKey(out, "added");
    appendTexts(out, diff.added);
    appendKey(out, "changed");
    appendList(out, diff.changed, [&](const WeightChange& c) {
        appendChange(out, "text", jsonString(c.text), formatWeight(c.a), formatWeight(c.b));
    });
    appendKey(out, "orderChanged");
    out += diff.orderChanged ? "true" : "false";
    out.push_back('}');
}

void appendEntries(std::string& out, const std::vector<SettingEntry>& entries) {
    appendList(out, entries, [&](const SettingEntry& entry) {
        out.push_back('{');
        appendKey(out, "key", true);
        out += jsonString(entry.key);
        appendKey(out, "value");
        out += jsonString(entry.value);
        out.push_back('}');
    });
}

void appendOptionalText(std::string& out, const std::optional<std::u16string>& text) {
    // An absent text becomes null, which keeps it apart from an empty one, written as a quoted
    // string.
    out += text ? jsonString(*text) : "null";
}

}  // namespace

std::string formatDiffJson(const ImageDiff& diff, std::u16string_view pathA, std::u16string_view pathB) {
    std::string out = "{";
    appendKey(out, "generator", true);
    // An unchanged generator is written as null rather than as its name. When it changed, either
    // side inside the object can itself be null.
    if (diff.generatorChanged) {
        out += "{\"a\":";
        appendOptionalText(out, diff.generatorA);
        out += ",\"b\":";
        appendOptionalText(out, diff.generatorB);
        out.push_back('}');
    } else {
        out += "null";
    }
    appendKey(out, "prompt");
    appendPrompt(out, diff.prompt);
    appendKey(out, "negative");
    appendPrompt(out, diff.negative);
    appendKey(out, "settings");
    out.push_back('{');
    appendKey(out, "removed", true);
    appendEntries(out, diff.settings.removed);
    appendKey(out, "added");
    appendEntries(out, diff.settings.added);
    appendKey(out, "changed");
    appendList(out, diff.settings.changed, [&](const SettingChange& c) {
        appendChange(out, "key", jsonString(c.key), jsonString(c.a), jsonString(c.b));
    });
    appendKey(out, "same");
    // A bare number, unlike the lists beside it.
    out += std::to_string(diff.settings.same);
    out.push_back('}');
    appendKey(out, "a");
    out += jsonString(pathA);
    appendKey(out, "b");
    out += jsonString(pathB);
    out.push_back('}');
    return out;
}

bool isDiffCommand(std::span<const PathName> args) { return !args.empty() && isAscii(args[0], "--diff"); }

int runDiffCommand(std::span<const PathName> args, const DiffHost& host) {
    const std::optional<DiffOptions> options = parseDiffOptions(args, host.err);
    if (!options) return kDiffExitTrouble;

    OpenFolders folders;
    // A slot can stay empty although its file was read without an error; it is compared all the
    // same and does not count as a failure.
    std::optional<GenerationInfo> infos[2];
    bool failed = false;
    for (std::size_t i = 0; i < 2; ++i) {
        const PathName& path = options->paths[i];
        try {
            // Read as reading reads a file named by itself: its sidecars too.
            const WalkedFile named{nullptr, path, path};
            ImageMetadata meta = readImageMetadata(openWalkedFile(folders, named, kMaxImageFileBytes));
            // Works on the same `meta` as the image read before it, so `info` is moved out only
            // afterwards.
            readSidecarsBesideWalked(meta, folders, named);
            infos[i] = std::move(meta.info);
        } catch (const std::exception& e) {
            // Both files' messages, so one run says all that is wrong.
            host.err(terminalLine(displayPath(path)) + ": " + terminalLine(toWide(std::string_view(e.what()))) + "\n");
            failed = true;
        }
    }
    // With either file unread nothing goes to `out`, and the status is 2, which keeps trouble
    // apart from a difference.
    if (failed) return kDiffExitTrouble;

    const ImageDiff diff = compareGenerationInfo(infos[0], infos[1]);
    if (options->json) {
        // formatDiffJson leaves out the line end, so it is added here; the plain text is printed
        // as it comes.
        host.out(formatDiffJson(diff, displayPath(options->paths[0]), displayPath(options->paths[1])) + "\n");
    } else {
        host.out(toUtf8(diffPlainText(diff)));
    }
    return hasDifference(diff) ? kDiffExitDifferent : kDiffExitSame;
}

}  // namespace viewer
