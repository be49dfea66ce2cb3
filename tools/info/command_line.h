// The one option grammar of tarnwick-info, shared by reading and by every
// command (--index, --search, ...): options come first, each command's own
// table of them; "--" ends them; an option given after the operands have
// begun is a usage error that names it, never quietly an operand.
//
// Arguments are the system's: bytes on POSIX, UTF-16 (reading) or WTF-8
// (the archive's commands) on Windows, hence the character type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// "-j N" takes at most this many threads, for reading and for --index alike:
// beyond it a thread costs more in stacks and handles than it reads.
inline constexpr unsigned kMaxInfoJobs = 256;
inline constexpr unsigned kMaxArchiveJobs = kMaxInfoJobs;

// The whole executable's usage, written after every usage error. A command
// adds its line here.
inline constexpr std::string_view kUsage =
    "usage: tarnwick-info [--json] [-r] [-j N] FILE|FOLDER...\n"
    "       tarnwick-info --index [--db FILE] [-j N] [PATH...]\n"
    "       tarnwick-info --search [--db FILE] [--json] [-0] [--csv [--no-bom]] [--limit N] QUERY...\n"
    "       tarnwick-info --forget [--db FILE] FOLDER...\n"
    "       tarnwick-info --diff [--json] A B\n"
    "       tarnwick-info --facets [--db FILE] [--json] [--top N] [QUERY...]\n"
    "A query: words, \"a phrase\", -word, a OR b, the fields prompt: negative: generator: path:\n"
    "model: sampler: lora: tag: size: has:info|error|negative|lora, KEY=VALUE, KEY=A..B (steps=30..).\n"
    "Options come first; \"--\" ends them.\n";

template <class Char>
using ArgView = std::basic_string_view<Char>;

template <class Char>
struct CommandOption {
    // "--json", "-j". A short option ("-x") takes its value attached ("-j4")
    // or as the next argument; a long one as the next argument or after "=".
    std::string_view name;
    // What its value must be, for "NAME needs WHAT"; empty for a flag.
    std::string needs;
    // Takes the value (empty for a flag); false when the value is not acceptable.
    std::function<bool(ArgView<Char> value)> take;
};

template <class Char>
struct CommandGrammar {
    std::vector<CommandOption<Char>> options;
    // What the operands are called in the message for an option after them: "the paths", "the query".
    std::string_view operands;
    // Whether an argument starting with a single "-" that is no option is an
    // operand (the query's "-word" excludes) rather than an unknown option.
    // One starting with "--" is always an option, so a mistyped one is named.
    bool dashOperands = false;
    // How an argument is shown in a message (UTF-8, safe on a terminal).
    std::function<std::string(ArgView<Char>)> show;
};

// The operands when the arguments fit the grammar, or the usage error's
// sentence (without the program's name or the usage text).
template <class Char>
struct ParsedCommandLine {
    std::vector<std::basic_string<Char>> operands;
    std::optional<std::string> error;
};

namespace command_line_detail {

template <class Char>
bool equalsAscii(ArgView<Char> text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<std::uint32_t>(text[i]) != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
}

template <class Char>
bool startsWithAscii(ArgView<Char> text, std::string_view ascii) {
    return text.size() >= ascii.size() && equalsAscii(text.substr(0, ascii.size()), ascii);
}

// The option `arg` names, and where its attached value starts (npos: none).
template <class Char>
const CommandOption<Char>* findOption(const CommandGrammar<Char>& grammar, ArgView<Char> arg, std::size_t& valueAt) {
    valueAt = ArgView<Char>::npos;
    for (const CommandOption<Char>& option : grammar.options) {
        if (equalsAscii(arg, option.name)) return &option;
        if (option.needs.empty()) continue;
        const bool isLong = option.name.starts_with("--");
        if (isLong && arg.size() > option.name.size() && startsWithAscii(arg, option.name) &&
            arg[option.name.size()] == Char('=')) {
            valueAt = option.name.size() + 1;
            return &option;
        }
        if (!isLong && arg.size() > option.name.size() && startsWithAscii(arg, option.name)) {
            valueAt = option.name.size();
            return &option;
        }
    }
    return nullptr;
}

template <class Char>
bool looksLikeOption(ArgView<Char> arg) {
    return arg.size() >= 2 && arg[0] == Char('-');
}

}  // namespace command_line_detail

template <class Char>
ParsedCommandLine<Char> parseCommandLine(std::span<const std::basic_string<Char>> args, const CommandGrammar<Char>& grammar) {
    using namespace command_line_detail;
    ParsedCommandLine<Char> parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const ArgView<Char> arg = args[i];
        if (optionsEnded) {
            parsed.operands.emplace_back(arg);
            continue;
        }
        if (equalsAscii(arg, "--")) {
            optionsEnded = true;
            continue;
        }
        std::size_t valueAt = 0;
        const CommandOption<Char>* option = looksLikeOption(arg) ? findOption(grammar, arg, valueAt) : nullptr;
        if (option && !parsed.operands.empty()) {
            parsed.error = grammar.show(arg) + " after " + std::string(grammar.operands) +
                           ": options come first (\"--\" ends them)";
            return parsed;
        }
        if (!option) {
            if (looksLikeOption(arg) && (!grammar.dashOperands || startsWithAscii(arg, "--"))) {
                parsed.error = "unknown option " + grammar.show(arg);
                return parsed;
            }
            parsed.operands.emplace_back(arg);
            continue;
        }
        ArgView<Char> value;
        if (!option->needs.empty()) {
            if (valueAt != ArgView<Char>::npos) {
                value = arg.substr(valueAt);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                parsed.error = std::string(option->name) + " needs " + std::string(option->needs);
                return parsed;
            }
        }
        if (!option->take(value)) {
            parsed.error = std::string(option->name) + " needs " + std::string(option->needs);
            return parsed;
        }
    }
    return parsed;
}

// A count in decimal digits from `least` to `most`; leading zeros are allowed
// ("0012" is 12), signs, spaces and anything else are not.
template <class Char>
std::optional<std::uint64_t> parseCount(ArgView<Char> text, std::uint64_t least, std::uint64_t most) {
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const Char c : text) {
        if (c < Char('0') || c > Char('9')) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - Char('0'));
        // Past `most` is refused before it can overflow.
        if (n > most / 10) return std::nullopt;
        n *= 10;
        if (digit > most - n) return std::nullopt;
        n += digit;
    }
    if (n < least) return std::nullopt;
    return n;
}

// The -j option every command that reads takes.
template <class Char>
CommandOption<Char> jobsOption(unsigned& jobs, unsigned most) {
    return {"-j", "a number of threads from 1 to " + std::to_string(most), [&jobs, most](ArgView<Char> value) {
                const std::optional<std::uint64_t> n = parseCount(value, 1, most);
                if (n) jobs = static_cast<unsigned>(*n);
                return n.has_value();
            }};
}

template <class Char>
CommandOption<Char> flagOption(std::string_view name, bool& flag) {
    return {name, "", [&flag](ArgView<Char>) { return flag = true; }};
}

}  // namespace viewer
