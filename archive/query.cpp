/*
 * Turns typed search text into clauses of terms. The text is cut into tokens at separators outside
 * quotes, and each token remembers which of its parts were quoted, so operators, field names and
 * `=`, `<` or `>` count only in unquoted parts. Tokens are then read left to right: OR joins its
 * neighbours into one clause, and a token not joined that way starts a new one. Each term is tried
 * for a leading minus, then as a field, a comparison, a setting and last as plain text. The
 * finished query passes through boundQuery before it is returned.
 */
#include "archive/query.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "archive/image_values.h"
#include "archive/query_bounds.h"
#include "archive/wtf8.h"
#include "core/ascii_case.h"
#include "core/text.h"

namespace viewer {
namespace {

constexpr const char* kUnclosedQuoteMessage = "検索語の引用符（\"）が閉じていません。";
constexpr const char* kLoneOrMessage = "OR の前とあとには検索語が必要です。";
constexpr const char* kLoneMinusMessage = "「-」のあとに除外する検索語がありません。";
constexpr const char* kEmptyPhraseMessage = "空の引用符（\"\"）は検索語になりません。";
constexpr const char* kEmptyKeyMessage = "「=」の前に設定の名前がありません。";
constexpr const char* kEmptyValueMessage = "「=」のあとに設定の値がありません（空の値は \"\" と書きます）。";

// Words are separated by the ASCII space and the ideographic space only.
bool isSeparator(char16_t c) { return c == u' ' || c == u'\u3000'; }

// One quoted or bare run of a token: `prompt:"a b"c` is a single token of three segments, bare
// `prompt:`, quoted `a b` and bare `c`.
struct Segment {
    std::u16string text;
    bool quoted = false;
};
using Token = std::vector<Segment>;

// A token always has at least one segment, since the inner loop starts on a character that is not
// a separator; parseTerm reads token[0] relying on this.
std::vector<Token> splitTokens(std::u16string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            ++i;
            continue;
        }
        Token token;
        while (i < text.size() && !isSeparator(text[i])) {
            Segment segment;
            if (text[i] == u'"') {
                // The next quote closes the phrase and there is no escape, so a phrase can hold
                // separators but not a quote. `""` still yields a segment, empty but marked
                // quoted.
                const std::size_t close = text.find(u'"', i + 1);
                if (close == std::u16string_view::npos) throw std::runtime_error(kUnclosedQuoteMessage);
                segment.text = text.substr(i + 1, close - i - 1);
                segment.quoted = true;
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < text.size() && !isSeparator(text[i]) && text[i] != u'"') ++i;
                segment.text = text.substr(start, i - start);
            }
            token.push_back(std::move(segment));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Only the bare capital word is the operator; `or` and `"OR"` are searched for as text.
bool isOrOperator(const Token& token) {
    return token.size() == 1 && !token[0].quoted && token[0].text == u"OR";
}

std::string foldedTerm(std::u16string_view text) { return toWtf8(lowerAscii(text)); }

// The joined text of segments [from, end), and whether any of them was quoted.
std::pair<std::u16string, bool> joined(const Token& token, std::size_t from) {
    std::u16string text;
    bool quoted = false;
    for (std::size_t i = from; i < token.size(); ++i) {
        text += token[i].text;
        quoted = quoted || token[i].quoted;
    }
    return {std::move(text), quoted};
}

constexpr std::array<std::pair<std::u16string_view, TermField>, 10> kFieldNames = {{
    {u"prompt", TermField::Prompt},
    {u"negative", TermField::Negative},
    {u"generator", TermField::Generator},
    {u"path", TermField::Path},
    {u"model", TermField::Model},
    {u"sampler", TermField::Sampler},
    {u"lora", TermField::Lora},
    {u"tag", TermField::Tag},
    {u"size", TermField::Size},
    {u"has", TermField::Has},
}};

// "prompt:..." and the other fields: the field and the token with its name cut off.
std::optional<TermField> takeField(Token& token) {
    if (token.empty() || token[0].quoted) return std::nullopt;
    const std::size_t colon = token[0].text.find(u':');
    if (colon == std::u16string::npos) return std::nullopt;
    const std::u16string_view name = std::u16string_view(token[0].text).substr(0, colon);
    for (const auto& [fieldName, field] : kFieldNames) {
        if (equalsIgnoringAsciiCase(name, fieldName)) {
            token[0].text.erase(0, colon + 1);
            return field;
        }
    }
    return std::nullopt;
}

std::runtime_error emptyFieldError(TermField field) {
    for (const auto& [name, f] : kFieldNames) {
        if (f == field) return std::runtime_error("「" + toUtf8(name) + ":」のあとに検索語がありません。");
    }
    return std::runtime_error(kEmptyPhraseMessage);
}

// "info", "error", "negative", "lora": anything else is refused by name, so
// that a mistyped has:eror does not quietly match nothing.
void checkHasWord(std::u16string_view text, const std::string& folded) {
    // The folded word is compared, so case does not matter, while the message repeats the word as
    // typed.
    for (const std::string_view word : kHasWords) {
        if (folded == word) return;
    }
    throw std::runtime_error("「has:" + toUtf8(text) + "」は使えません。has: のあとには info、error、negative、lora のどれかを書きます。");
}

bool readBound(std::u16string_view text, double& value) {
    std::string ascii;
    for (const char16_t c : text) {
        // Checked before narrowing: cast to a byte, U+0131 would become 0x31 and pass for the
        // digit 1.
        if (c > 0x7F) return false;
        ascii.push_back(static_cast<char>(c));
    }
    return readDecimal(ascii, value);
}

// KEY=A..B, KEY=A.., KEY=..B, KEY>=V, KEY<=V, KEY>V, KEY<V at the first "=",
// "<" or ">" outside quotes. Only a non-empty key with decimal bounds written
// without quotes makes a comparison; anything else (">_<", "<lora:x:0.8>",
// "a=b") is left to the other rules.
bool takeComparison(const Token& token, QueryTerm& term) {
    for (std::size_t s = 0; s < token.size(); ++s) {
        if (token[s].quoted) continue;
        const std::u16string& text = token[s].text;
        const std::size_t at = text.find_first_of(u"=<>");
        if (at == std::u16string::npos) continue;
        Token keySide(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(s));
        keySide.push_back({text.substr(0, at), false});
        const auto [key, keyQuoted] = joined(keySide, 0);
        // The key may be quoted, as in `"cfg scale">=7`, but the operator's segment must be the
        // token's last.
        if (key.empty() || s + 1 != token.size()) return false;  // a quoted part in the bounds
        const char16_t op = text[at];
        const bool orEqual = op != u'=' && at + 1 < text.size() && text[at + 1] == u'=';
        // For `steps>=20`, `at` is 5 and the value starts at 7. After `=` only one character is
        // skipped.
        const std::u16string_view value = std::u16string_view(text).substr(at + (orEqual ? 2 : 1));
        // Built aside and assigned only once the bounds have been read, so a false return leaves
        // `term` unchanged for takeSetting. The assignment replaces the whole term, hence the
        // copied negation.
        QueryTerm out;
        out.field = TermField::Number;
        out.negated = term.negated;
        out.key = foldedTerm(key);
        if (op == u'=') {
            // `steps=20..30` sets both bounds, and an omitted side keeps its infinity. `steps=20`
            // and `steps=..` return false and end up as settings.
            const std::size_t dots = value.find(u"..");
            if (dots == std::u16string_view::npos) return false;
            const std::u16string_view low = value.substr(0, dots);
            const std::u16string_view high = value.substr(dots + 2);
            if (low.empty() && high.empty()) return false;
            if (!low.empty() && !readBound(low, out.low)) return false;
            if (!high.empty() && !readBound(high, out.high)) return false;
        } else {
            double bound = 0;
            if (!readBound(value, bound)) return false;
            if (op == u'>') {
                out.low = bound;
                out.lowInclusive = orEqual;
            } else {
                out.high = bound;
                out.highInclusive = orEqual;
            }
        }
        term = std::move(out);
        return true;
    }
    return false;
}

// KEY=VALUE at the first "=" outside quotes.
bool takeSetting(const Token& token, QueryTerm& term) {
    for (std::size_t s = 0; s < token.size(); ++s) {
        if (token[s].quoted) continue;
        const std::size_t eq = token[s].text.find(u'=');
        if (eq == std::u16string::npos) continue;
        Token keySide(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(s));
        keySide.push_back({token[s].text.substr(0, eq), false});
        Token valueSide{{token[s].text.substr(eq + 1), false}};
        // Everything after the first `=` belongs to the value, later segments included: `a=b=c`
        // has key `a` and value `b=c`.
        valueSide.insert(valueSide.end(), token.begin() + static_cast<std::ptrdiff_t>(s) + 1, token.end());
        const auto [key, keyQuoted] = joined(keySide, 0);
        const auto [value, valueQuoted] = joined(valueSide, 0);
        // A setting's key is never empty, so an empty key, quoted or not, could match nothing.
        if (key.empty()) throw std::runtime_error(kEmptyKeyMessage);
        // The quoted flag tells `key=""`, a search for an empty value, from an unfinished `key=`.
        if (value.empty() && !valueQuoted) throw std::runtime_error(kEmptyValueMessage);
        term.field = TermField::Setting;
        term.key = foldedTerm(key);
        term.text = foldedTerm(value);
        return true;
    }
    return false;
}

QueryTerm parseTerm(Token token) {
    QueryTerm term;
    // One minus is removed, so `--x` excludes the text `-x`, and a quoted `"-x"` is not an
    // exclusion. In `-"a b"` the first segment becomes empty but the phrase follows, so only a
    // minus standing alone raises.
    if (!token[0].quoted && token[0].text.starts_with(u'-')) {
        term.negated = true;
        token[0].text.erase(0, 1);
        if (token.size() == 1 && token[0].text.empty()) throw std::runtime_error(kLoneMinusMessage);
    }
    // After a field name the rest is plain text: `prompt:a=b` looks for `a=b` and never reaches
    // the setting rule.
    if (const std::optional<TermField> field = takeField(token)) {
        const auto [text, quoted] = joined(token, 0);
        if (text.empty()) throw quoted ? std::runtime_error(kEmptyPhraseMessage) : emptyFieldError(*field);
        term.field = *field;
        term.text = foldedTerm(text);
        if (term.field == TermField::Has) checkHasWord(text, term.text);
        return term;
    }
    // Comparisons must be tried first, because `steps=20..30` would also pass as a setting with
    // the value `20..30`. takeSetting accepts or raises on any bare `=`, so only tokens without
    // one reach the plain text below.
    if (takeComparison(token, term)) return term;
    if (takeSetting(token, term)) return term;
    const auto [text, quoted] = joined(token, 0);
    if (text.empty()) throw std::runtime_error(kEmptyPhraseMessage);
    term.text = foldedTerm(text);
    return term;
}

}  // namespace

Query parseQuery(std::u16string_view text) {
    const std::vector<Token> tokens = splitTokens(text);
    Query query;
    std::size_t i = 0;
    while (i < tokens.size()) {
        // The inner loop consumes each OR that follows a term, so this catches only one that opens
        // the query.
        if (isOrOperator(tokens[i])) throw std::runtime_error(kLoneOrMessage);
        QueryClause clause;
        clause.anyOf.push_back(parseTerm(tokens[i++]));
        // OR binds tighter than the implied AND: `a OR b c` gives the clauses {a, b} and {c}.
        while (i < tokens.size() && isOrOperator(tokens[i])) {
            ++i;
            if (i == tokens.size() || isOrOperator(tokens[i])) throw std::runtime_error(kLoneOrMessage);
            clause.anyOf.push_back(parseTerm(tokens[i++]));
        }
        query.allOf.push_back(std::move(clause));
    }
    // Terms are already folded here, so `Cat cat` counts as a repeat and leaves one clause.
    boundQuery(query);
    return query;
}

}  // namespace viewer
