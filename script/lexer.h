// Splits a script's source into tokens. Lexical mistakes are recorded and the
// lexer carries on with a best guess (a text cut at its line end, a number
// read as 0), so one typo gives one error rather than a cascade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/source.h"

// Longest name and longest text literal the language accepts.
constexpr size_t kScriptNameLimit = 64;
constexpr size_t kScriptTextLimit = 64 * 1024;
// Errors listed before compilation gives up.
constexpr size_t kScriptErrorLimit = 10;

struct ScriptCompileError {
    int code = 0;  // ScriptCompileCode
    int line = 0;
    std::string name;  // the name involved, for the errors about names
};

struct ScriptCompileErrors {
    std::vector<ScriptCompileError> list;
    bool gaveUp = false;  // the limit was reached; list ends with the XCE_TOO_MANY_ERRORS entry

    // Records an error unless compilation already gave up.
    void Add(int code, int line, std::string name = std::string());
};

enum class ScriptToken : uint8_t {
    End,
    Name,
    Int,
    Float,
    Text,
    Null,
    Undefined,
    True,
    False,
    Colon,
    Assign,
    Semicolon,
    OpenParen,
    CloseParen,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Tilde,
    Bang,
};

struct ScriptTokenValue {
    ScriptToken kind = ScriptToken::End;
    int line = 1;
    std::string text;  // the name, or the text literal's bytes after escapes
    uint32_t integer = 0;
    double number = 0.0;
};

class ScriptLexer {
public:
    ScriptLexer(const ScriptSource& source, ScriptCompileErrors* errors);

    // The next token; End at the end of the source (and for ever after).
    ScriptTokenValue Next();

private:
    const ScriptSource& source;
    ScriptCompileErrors* errors;
    size_t pos = 0;
    int line = 1;

    bool AtEnd() const { return pos >= source.text.size(); }
    uint8_t Peek(size_t ahead = 0) const;
    // Steps over one line end (\n, \r\n or a lone \r) if pos is at one.
    bool SkipLineEnd();
    void SkipBlanksAndComments();
    void SkipBlockComment();
    void ReadText(ScriptTokenValue* token);
    void ReadNumber(ScriptTokenValue* token);
    void ReadName(ScriptTokenValue* token);
};
