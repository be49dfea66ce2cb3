#include "tools/info/archive_command.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "archive/archive_db.h"
#include "archive/archive_paths.h"
#include "archive/archive_search.h"
#include "archive/export_rows.h"
#include "archive/facets.h"
#include "archive/image_values.h"
#include "archive/indexer.h"
#include "archive/query.h"
#include "archive/wtf8.h"
#include "core/text.h"
#include "tools/info/command_line.h"
#include "tools/info/facets_format.h"
#include "tools/info/info_format.h"
#include "core/path_name.h"
#include "tools/info/progress_line.h"

namespace viewer {
namespace {

// --limit takes at most this many results: nine digits, far above any screen or pipe.
constexpr std::uint64_t kMaxSearchLimit = 999'999'999;
// --top takes at most this many values per kind: far beyond a screen, and
// each is a row the facets read.
constexpr std::uint64_t kMaxFacetTop = 100'000;
// Spreadsheet programs on Windows read a CSV file without a byte order mark
// in the ANSI code page; elsewhere the mark only gets in the way of tools.
#ifdef _WIN32
constexpr bool kCsvBomByDefault = true;
#else
constexpr bool kCsvBomByDefault = false;
#endif

// Query text as the UTF-16 that parseQuery takes. On Windows the arguments are WTF-8, which can
// carry unpaired surrogates that UTF-8 cannot, hence the separate conversion.
std::u16string argText(const std::string& arg) {
#ifdef _WIN32
    return fromWtf8(arg);
#else
    return toWide(std::string_view(arg));
#endif
}

// The record tarnwick-info --json printed for the file when it was indexed,
// "path" the stored path: made again from what the index keeps of it.
// Nothing when the record went or does not decode.
std::optional<std::string> storedRecordJson(ArchiveDb& archive, const SearchHit& hit, EntryFetch& fetch) {
    StoredEntry entry;
    fetch = storedEntry(archive, hit.id, entry);
    if (fetch != EntryFetch::Found) return std::nullopt;
    FileReport report;
#ifdef _WIN32
    report.path = fromWtf8(hit.path);
#else
    // What tarnwick-info prints for the same name given as an argument: a
    // U+FFFD for each byte that is no part of UTF-8, not a Latin-1 reading.
    report.path = displayPath(hit.path);
#endif
    report.error = std::move(entry.image.error);
    if (entry.image.meta) report.meta = std::move(*entry.image.meta);
    return formatJsonLine(report);
}

std::string damagedRecordsNotice(std::size_t n) {
    return "壊れた索引の記録 " + groupedNumber(n) + " 件を飛ばしました。次の --index で読み直します。";
}

// The stored path as tarnwick-info prints it, UTF-8: on Linux a U+FFFD for
// each byte that is no part of UTF-8, as in the --json record.
std::string shownPath(const std::string& stored) {
#ifdef _WIN32
    return toUtf8(fromWtf8(stored));
#else
    return toUtf8(displayPath(stored));
#endif
}

// The CSV row of a hit from what the index keeps of it; nothing when the
// record went or does not decode.
std::optional<std::string> storedCsvLine(ArchiveDb& archive, const SearchHit& hit, EntryFetch& fetch) {
    StoredEntry entry;
    fetch = storedEntry(archive, hit.id, entry);
    if (fetch != EntryFetch::Found) return std::nullopt;
    const std::string source = entry.image.meta ? novelAiSourceOf(entry.image.meta->texts) : std::string();
    return csvLine(exportRowOf(entry.fields, shownPath(hit.path), source, hit.mtime));
}

int usage(const ArchiveHost& host, const std::string& why) {
    if (!why.empty()) host.err("tarnwick-info: " + why + "\n");
    host.err(kUsage);
    return kArchiveExitUsage;
}

// Raises std::runtime_error when a relative --db is given and the process has no current folder.
std::optional<std::string> indexPath(const std::optional<std::string>& given) {
    if (given) return resolvedArchivePath(*given);
    return defaultArchivePath();
}

constexpr const char* kNoIndexPlaceMessage = "tarnwick-info: 索引の場所が決まりません。--db で指定してください。\n";

// The query words of the command line as one query; a query error is said
// on standard error and gives nothing.
std::optional<Query> queryOfWords(std::span<const std::string> words, const ArchiveHost& host) {
    std::u16string text;
    for (const std::string& word : words) {
        if (!text.empty()) text.push_back(u' ');
        text += argText(word);
    }
    try {
        return parseQuery(text);
    } catch (const std::exception& e) {
        host.err(std::string("tarnwick-info: ") + e.what() + "\n");
        return std::nullopt;
    }
}

// The grammar's pieces every archive command shares.
CommandGrammar<char> archiveGrammar(std::string_view operands, bool dashOperands) {
    CommandGrammar<char> grammar;
    grammar.operands = operands;
    grammar.dashOperands = dashOperands;
    grammar.show = [](std::string_view arg) { return terminalLine(argText(std::string(arg))); };
    return grammar;
}

CommandOption<char> dbOption(std::optional<std::string>& db) {
    return {"--db", "the index file", [&db](std::string_view value) {
                if (value.empty()) return false;
                db = std::string(value);
                return true;
            }};
}

// The options every command that writes the index shares: its notices on
// standard error (the progress line erased first), the busy wait's too.
IndexOptions writerOptions(const ArchiveHost& host, ProgressLine& progress) {
    IndexOptions options;
    options.onReaderThread = host.onReaderThread;
    options.notice = [&host, &progress](const std::string& message) {
        progress.erase();
        host.err("tarnwick-info: " + message + "\n");
    };
    options.progress = [&progress](std::size_t done, std::size_t total) { progress.show(done, total); };
    options.removalProgress = [&progress](std::size_t done, std::size_t total) { progress.showRemoved(done, total); };
    return options;
}

ArchiveOpenOptions openOptions(const IndexOptions& options) {
    ArchiveOpenOptions open;
    open.notice = options.notice;
    open.busy.giveUpAfter = kBusyCommandLineLimit;
    return open;
}

int runIndex(std::span<const std::string> args, const ArchiveHost& host) {
    std::optional<std::string> db;
    unsigned jobs = std::clamp(host.processors, 1u, kMaxArchiveJobs);
    CommandGrammar<char> grammar = archiveGrammar("the paths", false);
    grammar.options = {dbOption(db), jobsOption<char>(jobs, kMaxArchiveJobs)};
    ParsedCommandLine<char> parsed = parseCommandLine(args, grammar);
    if (parsed.error) return usage(host, *parsed.error);
    std::vector<std::string> paths = std::move(parsed.operands);

    ProgressLine progress(host.err, host.errIsTerminal);
    IndexOptions options = writerOptions(host, progress);
    options.threads = jobs;
    try {
        const std::optional<std::string> file = indexPath(db);
        if (!file) {
            host.err(kNoIndexPlaceMessage);
            return kIndexExitFailed;
        }
        for (std::string& path : paths) path = resolvedArchivePath(path);
        ArchiveOpenOptions open = openOptions(options);
        // The file's check runs beside the walk; found damaged, the index is
        // opened again, which moves it aside, and the run starts over.
        open.deferCheck = true;
        WriteCounts counts;
        try {
            ArchiveDb archive = openArchiveForIndex(*file, open);
            counts = indexArchive(archive, paths, options);
        } catch (const DamagedArchive&) {
            open.deferCheck = false;
            ArchiveDb archive = openArchiveForIndex(*file, open);
            counts = indexArchive(archive, paths, options);
        }
        progress.erase();
        host.err("tarnwick-info: " + indexSummary(counts) + "\n");
        // A named path that is not there, a folder out of reach: the index is
        // not what was asked for, though the rest was indexed.
        return counts.missing || counts.outOfReach ? kIndexExitFailed : kIndexExitOk;
    } catch (const std::exception& e) {
        progress.erase();
        host.err(std::string("tarnwick-info: ") + e.what() + "\n");
        return kIndexExitFailed;
    }
}

// --forget PATH...: the folders leave the folder list and their images the index.
int runForget(std::span<const std::string> args, const ArchiveHost& host) {
    std::optional<std::string> db;
    CommandGrammar<char> grammar = archiveGrammar("the folders", false);
    grammar.options = {dbOption(db)};
    ParsedCommandLine<char> parsed = parseCommandLine(args, grammar);
    if (parsed.error) return usage(host, *parsed.error);
    if (parsed.operands.empty()) return usage(host, "--forget needs the folders to forget");

    ProgressLine progress(host.err, host.errIsTerminal);
    const IndexOptions options = writerOptions(host, progress);
    try {
        const std::optional<std::string> file = indexPath(db);
        if (!file) {
            host.err(kNoIndexPlaceMessage);
            return kIndexExitFailed;
        }
        std::vector<std::string> folders;
        for (const std::string& path : parsed.operands) folders.push_back(resolvedArchivePath(path));
        if (!std::filesystem::exists(fsPath(*file))) {
            host.err("tarnwick-info: 索引がありません: " + *file + "\n");
            return kArchiveExitUsage;
        }
        ArchiveDb archive = openArchiveForIndex(*file, openOptions(options));
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (isIndexedFolder(archive, folders[i])) continue;
            // Listed before paths took the file system's spelling: as it was typed then.
            const std::string typed = absoluteArchivePath(parsed.operands[i], currentFolder());
            if (isIndexedFolder(archive, typed)) {
                folders[i] = typed;
                continue;
            }
            return usage(host, "not a folder of the index: " + grammar.show(parsed.operands[i]) + " (" + folders[i] + ")");
        }
        WriteCounts counts;
        for (const std::string& folder : folders) {
            const WriteCounts one = forgetFolder(archive, folder, options.removalProgress);
            counts.removed += one.removed;
            ++counts.foldersGone;
        }
        progress.erase();
        host.err("tarnwick-info: " + indexSummary(counts) + "\n");
        return kIndexExitOk;
    } catch (const std::exception& e) {
        progress.erase();
        host.err(std::string("tarnwick-info: ") + e.what() + "\n");
        return kIndexExitFailed;
    }
}

// Another writer of the index waited for, said on standard error.
BusyWait busyWait(const ArchiveHost& host) {
    BusyWait wait;
    wait.notice = [&host](const std::string& message) { host.err("tarnwick-info: " + message + "\n"); };
    return wait;
}

// What --search and --facets say when the index cannot be read: each says
// what to do about a missing or outdated index alike. Exit 2.
int readingFailed(const ArchiveHost& host, const std::exception& e) {
    std::string what = e.what();
    if (dynamic_cast<const ArchiveMissing*>(&e)) what += "（先に --index で作ってください）";
    else if (dynamic_cast<const ArchiveOutdated*>(&e)) what += "。先に --index で更新してください。";
    host.err("tarnwick-info: " + what + "\n");
    return kArchiveExitUsage;
}

int runSearch(std::span<const std::string> args, const ArchiveHost& host) {
    std::optional<std::string> db;
    bool json = false;
    bool nulEnded = false;
    bool csv = false;
    bool noBom = false;
    std::size_t limit = 0;
    // A "-word" that is no option is the query's exclusion, and starts the query.
    CommandGrammar<char> grammar = archiveGrammar("the query", true);
    grammar.options = {dbOption(db), flagOption<char>("--json", json), flagOption<char>("-0", nulEnded),
                       flagOption<char>("--csv", csv), flagOption<char>("--no-bom", noBom),
                       {"--limit", "a number of results from 1 on", [&limit](std::string_view value) {
                            const std::optional<std::uint64_t> n = parseCount(value, 1, kMaxSearchLimit);
                            if (n) limit = static_cast<std::size_t>(*n);
                            return n.has_value();
                        }}};
    ParsedCommandLine<char> parsed = parseCommandLine(args, grammar);
    if (parsed.error) return usage(host, *parsed.error);
    if (csv && (json || nulEnded)) return usage(host, "--csv cannot be given with --json or -0");
    if (noBom && !csv) return usage(host, "--no-bom goes with --csv");
    const std::optional<Query> parsedQuery = queryOfWords(parsed.operands, host);
    if (!parsedQuery) return kArchiveExitUsage;
    const Query& query = *parsedQuery;
    if (query.allOf.empty()) return usage(host, "--search needs a query");
    try {
        const std::optional<std::string> file = indexPath(db);
        if (!file) {
            host.err(kNoIndexPlaceMessage);
            return kArchiveExitUsage;
        }
        ArchiveDb archive = openArchiveForSearch(*file, busyWait(host));
        const SearchOutcome outcome = searchArchive(archive, query, SearchPage{0, limit});
        if (host.afterSearch) host.afterSearch();
        const std::vector<SearchHit>& hits = outcome.hits;
        const char end = nulEnded ? '\0' : '\n';
        std::string chunk;
        std::size_t printed = 0;
        std::size_t damaged = outcome.skippedRecords;
        if (csv) chunk = std::string(kCsvBomByDefault && !noBom ? kUtf8Bom : "") + csvHeader();
        for (const SearchHit& hit : hits) {
            if (csv) {
                EntryFetch fetch = EntryFetch::Found;
                std::optional<std::string> line = storedCsvLine(archive, hit, fetch);
                if (!line) {
                    if (fetch == EntryFetch::Damaged) ++damaged;
                    continue;
                }
                chunk += *line;  // ended by CR LF
            } else if (json) {
                // A record another --index dropped since the search, or one
                // that does not decode, is left out rather than printed empty.
                EntryFetch fetch = EntryFetch::Found;
                std::optional<std::string> record = storedRecordJson(archive, hit, fetch);
                if (!record) {
                    if (fetch == EntryFetch::Damaged) ++damaged;
                    continue;
                }
                if (!record->empty() && record->back() == '\n') record->pop_back();
                chunk += *record;
                chunk.push_back(end);
            } else {
                chunk += hit.path;
                chunk.push_back(end);
            }
            ++printed;
            // Written in pieces of a useful size: one call per line costs a system call each.
            if (chunk.size() >= 64 * 1024) {
                host.out(chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty()) host.out(chunk);
        if (damaged) host.err("tarnwick-info: " + damagedRecordsNotice(damaged) + "\n");
        return printed == 0 ? kSearchExitNone : kSearchExitFound;
    } catch (const std::exception& e) {
        return readingFailed(host, e);
    }
}

int runFacets(std::span<const std::string> args, const ArchiveHost& host) {
    std::optional<std::string> db;
    bool json = false;
    std::optional<std::size_t> top;
    CommandGrammar<char> grammar = archiveGrammar("the query", true);
    grammar.options = {dbOption(db), flagOption<char>("--json", json),
                       {"--top", "a number of values from 1 to " + std::to_string(kMaxFacetTop), [&top](std::string_view value) {
                            const std::optional<std::uint64_t> n = parseCount(value, 1, kMaxFacetTop);
                            if (n) top = static_cast<std::size_t>(*n);
                            return n.has_value();
                        }}};
    ParsedCommandLine<char> parsed = parseCommandLine(args, grammar);
    if (parsed.error) return usage(host, *parsed.error);
    const std::optional<Query> parsedQuery = queryOfWords(parsed.operands, host);
    if (!parsedQuery) return kArchiveExitUsage;
    const Query& query = *parsedQuery;
    try {
        const std::optional<std::string> file = indexPath(db);
        if (!file) {
            host.err(kNoIndexPlaceMessage);
            return kArchiveExitUsage;
        }
        ArchiveDb archive = openArchiveForSearch(*file, busyWait(host));
        std::vector<std::int64_t> ids = matchingImageIds(archive, query);
        const bool everything = query.allOf.empty();
        const std::vector<FacetList> facets = facetsOf(archive, everything ? nullptr : &ids, top);
        host.out(json ? formatFacetsJson(facets) : formatFacetsText(facets));
        return ids.empty() ? kSearchExitNone : kSearchExitFound;
    } catch (const std::exception& e) {
        return readingFailed(host, e);
    }
}

}  // namespace

bool isArchiveCommand(std::span<const std::string> args) {
    return !args.empty() && (args[0] == "--index" || args[0] == "--search" || args[0] == "--forget" || args[0] == "--facets");
}

int runArchiveCommand(std::span<const std::string> args, const ArchiveHost& host) {
    if (!isArchiveCommand(args)) return usage(host, "");
    if (args[0] == "--index") return runIndex(args.subspan(1), host);
    if (args[0] == "--forget") return runForget(args.subspan(1), host);
    if (args[0] == "--facets") return runFacets(args.subspan(1), host);
    return runSearch(args.subspan(1), host);
}

}  // namespace viewer
