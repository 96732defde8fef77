/*
 * Splits script source into tokens one at a time for the compiler, tracking the line each token
 * starts on and adding lexical errors to a shared ScriptCompileErrors. Next skips blanks, line
 * ends and comments, then dispatches on the first byte to the text, number, name or
 * single-character operator readers; each reader moves pos past what it consumed. Multi-byte
 * characters are stepped over with ScriptCharLength, so comments, texts and unknown runs never
 * split one. A lexical error is recorded and a usable token is still returned, so parsing can go
 * on.
 */
#include "script/lexer.h"

#include <cmath>

#include "platform/decimal.h"
#include "script/messages.h"

// After kScriptErrorLimit entries, one XCE_TOO_MANY_ERRORS entry is added and gaveUp is set. Every
// later Add is ignored, so the list never exceeds the limit plus one.
void ScriptCompileErrors::Add(int code, int line, std::string name) {
    if (gaveUp) return;
    if (list.size() >= kScriptErrorLimit) {
        list.push_back({XCE_TOO_MANY_ERRORS, line, std::string()});
        gaveUp = true;
        return;
    }
    list.push_back({code, line, std::move(name)});
}

namespace {

// These tests cover ASCII only: a byte from 0x80 up is never a digit or a name character.
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsAlpha(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(uint8_t c) { return IsAlpha(c) || c == '_'; }
bool IsNameChar(uint8_t c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }

// 99 marks a non-digit, so a test such as DigitValue(c) < base fails for any base.
int DigitValue(uint8_t c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A run of digits in the given base with single '_' between digits:
// "1_000" is fine, "_1", "1_" and "1__0" are not. Returns the index after the
// run, or npos when the run is malformed or empty.
size_t DigitGroupEnd(std::string_view s, size_t i, int base) {
    // Stops at the first byte that is neither '_' nor a digit of base. For example, "1_000.5" read
    // from index 0 in base 10 returns 5, the index of the '.'.
    size_t start = i;
    bool lastWasDigit = false;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        if (c == '_') {
            if (!lastWasDigit) return std::string_view::npos;
            lastWasDigit = false;
        } else if (DigitValue(c) < base) {
            lastWasDigit = true;
        } else {
            break;
        }
        ++i;
    }
    if (i == start || !lastWasDigit) return std::string_view::npos;
    return i;
}

// Integer literal value, wrapping modulo 2^32 like all integer arithmetic.
uint32_t WrappedValue(std::string_view digits, int base) {
    // Expects digits already checked by DigitGroupEnd, and skips underscores. "4294967296" gives 0
    // and "0xFFFFFFFF" gives 4294967295.
    uint32_t v = 0;
    for (char ch : digits) {
        if (ch == '_') continue;
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(static_cast<uint8_t>(ch)));
    }
    return v;
}

}  // namespace

ScriptLexer::ScriptLexer(const ScriptSource& source, ScriptCompileErrors* errors)
    : source(source), errors(errors) {}

// Past the end it returns 0, so lookahead near the end needs no bounds check, though a NUL byte in
// the source reads the same.
uint8_t ScriptLexer::Peek(size_t ahead) const {
    const size_t at = pos + ahead;
    return at < source.text.size() ? static_cast<uint8_t>(source.text[at]) : 0;
}

// CR, LF and CRLF each count as one line end.
bool ScriptLexer::SkipLineEnd() {
    if (AtEnd()) return false;
    if (Peek() == '\r') {
        ++pos;
        if (!AtEnd() && Peek() == '\n') ++pos;
        ++line;
        return true;
    }
    if (Peek() == '\n') {
        ++pos;
        ++line;
        return true;
    }
    return false;
}

void ScriptLexer::SkipBlockComment() {
    const int startLine = line;
    pos += 2;
    while (!AtEnd()) {
        if (Peek() == '*' && Peek(1) == '/') {
            pos += 2;
            return;
        }
        if (SkipLineEnd()) continue;
        pos += ScriptCharLength(source, pos);
    }
    errors->Add(XCE_UNTERMINATED_COMMENT, startLine);
}

// A line comment stops before its line end, which the next round then counts through SkipLineEnd.
void ScriptLexer::SkipBlanksAndComments() {
    while (!AtEnd()) {
        const uint8_t c = Peek();
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++pos;
        } else if (SkipLineEnd()) {
        } else if (c == '/' && Peek(1) == '/') {
            while (!AtEnd() && Peek() != '\n' && Peek() != '\r') pos += ScriptCharLength(source, pos);
        } else if (c == '/' && Peek(1) == '*') {
            SkipBlockComment();
        } else {
            return;
        }
    }
}

// Reads from the opening quote to the closing one, and the token keeps whatever was read even
// after an error. Once kScriptTextLimit would be passed, further bytes are dropped but scanning
// goes on to the closing quote, and a single XCE_TEXT_TOO_LONG is added at the end.
void ScriptLexer::ReadText(ScriptTokenValue* token) {
    token->kind = ScriptToken::Text;
    ++pos;  // opening quote
    bool tooLong = false;
    auto append = [&](std::string_view bytes) {
        if (token->text.size() + bytes.size() > kScriptTextLimit) {
            tooLong = true;
            return;
        }
        token->text.append(bytes);
    };
    for (;;) {
        if (AtEnd() || Peek() == '\n' || Peek() == '\r') {
            // The line end stays for the next token, so line numbers hold.
            errors->Add(XCE_UNTERMINATED_TEXT, token->line);
            break;
        }
        const size_t length = ScriptCharLength(source, pos);
        // A multi-byte character is copied whole, so none of its bytes can be taken for a quote or
        // a backslash.
        if (length > 1) {
            append(source.text.substr(pos, length));
            pos += length;
            continue;
        }
        const uint8_t c = Peek();
        if (c == '"') {
            ++pos;
            break;
        }
        if (c != '\\') {
            append(source.text.substr(pos, 1));
            ++pos;
            continue;
        }
        // Escapes.
        const uint8_t e = Peek(1);
        char decoded = 0;
        size_t used = 2;
        bool ok = true;
        switch (e) {
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case '0': decoded = '\0'; break;
        case '\\': decoded = '\\'; break;
        case '"': decoded = '"'; break;
        case '\'': decoded = '\''; break;
        case 'x': {
            // \x needs exactly two hex digits: "\x41" gives one byte of value 65, while "\x4"
            // followed by a quote, or "\xZ1", is a bad escape. Peek gives 0 past the end, and its
            // DigitValue of 99 fails as well.
            const int hi = DigitValue(Peek(2));
            const int lo = DigitValue(Peek(3));
            if (pos + 3 < source.text.size() && hi < 16 && lo < 16) {
                decoded = static_cast<char>(hi * 16 + lo);
                used = 4;
            } else {
                ok = false;
            }
            break;
        }
        default:
            ok = false;
        }
        if (!ok) {
            errors->Add(XCE_BAD_ESCAPE, line);
            // Skip the backslash only: whatever follows (a quote, a line
            // end, a two-byte character) is read normally next round.
            ++pos;
            continue;
        }
        append(std::string_view(&decoded, 1));
        pos += used;
    }
    if (tooLong) errors->Add(XCE_TEXT_TOO_LONG, token->line);
}

// A bad number still yields an Int token of value 0, with one XCE_BAD_NUMBER added.
void ScriptLexer::ReadNumber(ScriptTokenValue* token) {
    const std::string_view s = source.text;
    const size_t start = pos;
    // After "0x" or "0b", neither a '.' nor an exponent sign becomes part of the span.
    const bool prefixed =
        Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'b' || Peek(1) == 'B');
    // Take the whole number-looking span first, then judge it, so "12ab" is
    // one bad number rather than a number followed by a name.
    size_t end = pos;
    bool seenDot = false;
    // A '.' joins only when a digit follows, so "1." ends before the '.'. A '+' or '-' joins only
    // right after e or E with a digit next, as in "1e-5". Reading s[end - 1] stays in range
    // because the first byte is a digit, which the name-character branch takes.
    while (end < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[end]);
        if (IsNameChar(c)) {
            ++end;
        } else if (!prefixed && c == '.' && !seenDot && end + 1 < s.size() &&
                   IsDigit(static_cast<uint8_t>(s[end + 1]))) {
            seenDot = true;
            ++end;
        } else if (!prefixed && (c == '+' || c == '-') &&
                   (s[end - 1] == 'e' || s[end - 1] == 'E') && end + 1 < s.size() &&
                   IsDigit(static_cast<uint8_t>(s[end + 1]))) {
            ++end;
        } else {
            break;
        }
    }
    pos = end;
    const std::string_view span = s.substr(start, end - start);

    token->kind = ScriptToken::Int;
    token->integer = 0;
    auto bad = [&] {
        token->kind = ScriptToken::Int;
        token->integer = 0;
        errors->Add(XCE_BAD_NUMBER, token->line);
    };

    if (prefixed) {
        const int base = (span[1] == 'x' || span[1] == 'X') ? 16 : 2;
        // "0x" with no digits, "0x1G" and "0b102" all fail here.
        if (DigitGroupEnd(span, 2, base) != span.size()) return bad();
        token->integer = WrappedValue(span.substr(2), base);
        return;
    }

    // Accepts digits, then an optional '.' with digits, then an optional e or E with an optional
    // sign and digits; single underscores are allowed between digits in each group. "1e" and
    // "12ab" are bad.
    size_t i = DigitGroupEnd(span, 0, 10);
    if (i == std::string_view::npos) return bad();
    bool isFloat = false;
    if (i < span.size() && span[i] == '.') {
        isFloat = true;
        i = DigitGroupEnd(span, i + 1, 10);
        if (i == std::string_view::npos) return bad();
    }
    if (i < span.size() && (span[i] == 'e' || span[i] == 'E')) {
        isFloat = true;
        ++i;
        if (i < span.size() && (span[i] == '+' || span[i] == '-')) ++i;
        i = DigitGroupEnd(span, i, 10);
        if (i == std::string_view::npos) return bad();
    }
    if (i != span.size()) return bad();

    // Integers wrap instead of failing: "4294967296" becomes 0 with no error.
    if (!isFloat) {
        token->integer = WrappedValue(span, 10);
        return;
    }
    // Underscores are removed before ParseDecimal; if it fails, the value becomes 0.0 and an
    // out-of-range error is added.
    std::string digits;
    for (char ch : span) {
        if (ch != '_') digits += ch;
    }
    double value = 0.0;
    if (!ParseDecimal(digits, &value)) {
        errors->Add(XCE_NUMBER_OUT_OF_RANGE, token->line);
        value = 0.0;
    }
    token->kind = ScriptToken::Float;
    token->number = value;
}

// Keywords match exactly in lower case, so "True" is a name. A name longer than kScriptNameLimit
// is cut to that length, so two long names that share their first kScriptNameLimit bytes become
// one name.
void ScriptLexer::ReadName(ScriptTokenValue* token) {
    const size_t start = pos;
    while (!AtEnd() && IsNameChar(Peek())) ++pos;
    const std::string_view word = source.text.substr(start, pos - start);
    if (word == "null") {
        token->kind = ScriptToken::Null;
    } else if (word == "undefined") {
        token->kind = ScriptToken::Undefined;
    } else if (word == "true") {
        token->kind = ScriptToken::True;
    } else if (word == "false") {
        token->kind = ScriptToken::False;
    } else {
        token->kind = ScriptToken::Name;
        if (word.size() > kScriptNameLimit) {
            errors->Add(XCE_NAME_TOO_LONG, token->line);
            token->text.assign(word.substr(0, kScriptNameLimit));
        } else {
            token->text.assign(word);
        }
    }
}

// The loop repeats only after skipping a run of unexpected characters; every other path returns a
// token. A token's line is where it starts, and End carries the last line.
ScriptTokenValue ScriptLexer::Next() {
    for (;;) {
        SkipBlanksAndComments();
        ScriptTokenValue token;
        token.line = line;
        if (AtEnd()) {
            token.kind = ScriptToken::End;
            return token;
        }
        const uint8_t c = Peek();
        if (c == '"') {
            ReadText(&token);
            return token;
        }
        if (IsDigit(c)) {
            ReadNumber(&token);
            return token;
        }
        if (IsNameStart(c)) {
            ReadName(&token);
            return token;
        }
        // End stands here for "no single-character token matched".
        ScriptToken kind = ScriptToken::End;
        switch (c) {
        case ':': kind = ScriptToken::Colon; break;
        case '=': kind = ScriptToken::Assign; break;
        case ';': kind = ScriptToken::Semicolon; break;
        case '(': kind = ScriptToken::OpenParen; break;
        case ')': kind = ScriptToken::CloseParen; break;
        case '+': kind = ScriptToken::Plus; break;
        case '-': kind = ScriptToken::Minus; break;
        case '*': kind = ScriptToken::Star; break;
        case '/': kind = ScriptToken::Slash; break;
        case '%': kind = ScriptToken::Percent; break;
        case '~': kind = ScriptToken::Tilde; break;
        case '!': kind = ScriptToken::Bang; break;
        default: break;
        }
        if (kind != ScriptToken::End) {
            ++pos;
            token.kind = kind;
            return token;
        }
        // One error for a whole run of characters the language has no use
        // for (a Japanese word outside quotes, say), then carry on.
        errors->Add(XCE_UNEXPECTED_CHARACTER, line);
        // The run stops at any byte that could begin a token, a blank or a comment, and steps by
        // whole characters.
        while (!AtEnd()) {
            const uint8_t b = Peek();
            if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '"' || b == '/' || b == ';' ||
                IsNameChar(b) || b == ':' || b == '=' || b == '(' || b == ')' || b == '+' ||
                b == '-' || b == '*' || b == '%' || b == '~' || b == '!') {
                break;
            }
            pos += ScriptCharLength(source, pos);
        }
    }
}
