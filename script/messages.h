// The engine's message catalogue: every error it reports has a code (XCE for
// compile errors, XRE for run-time errors) and a Japanese text with
// %(key)s placeholders. Until a catalogue is registered, a message is its
// bare code.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Compile errors.
enum ScriptCompileCode : int {
    XCE_UNEXPECTED_CHARACTER = 1001,
    XCE_UNTERMINATED_TEXT = 1002,
    XCE_UNTERMINATED_COMMENT = 1003,
    XCE_BAD_ESCAPE = 1004,
    XCE_BAD_NUMBER = 1005,
    XCE_NUMBER_OUT_OF_RANGE = 1006,
    XCE_EXPECTED_SEMICOLON = 1007,
    XCE_EXPECTED_DEFINE_OR_ASSIGN = 1008,
    XCE_EXPECTED_EXPRESSION = 1009,
    XCE_EXPECTED_CLOSE_PAREN = 1010,
    XCE_EXPECTED_NAME = 1011,
    XCE_REDEFINED = 1012,
    XCE_UNDEFINED_NAME = 1013,
    XCE_NESTING_TOO_DEEP = 1014,
    XCE_TEXT_TOO_LONG = 1015,
    XCE_NAME_TOO_LONG = 1016,
    XCE_TOO_MANY_ERRORS = 1017,
};

// Run-time errors (and the failures around reading the file).
enum ScriptRuntimeCode : int {
    XRE_DIVISION_BY_ZERO = 1001,
    XRE_BAD_OPERANDS = 1002,
    XRE_BAD_OPERAND = 1003,
    XRE_TEXT_TOO_LONG = 1004,
    XRE_TEXT_BUDGET = 1005,
    XRE_FILE_TOO_LARGE = 1006,
    XRE_COMPILE_FAILED = 1016,
    XRE_CANNOT_OPEN = 1032,
};

struct ScriptMessageEntry {
    const char* code;  // "XCE1001", "XRE1032", ...
    const char* text;  // with %(key)s placeholders
};

using ScriptMessageArgs = std::vector<std::pair<const char*, std::string>>;

// Installs the catalogue used by ScriptMessage (nullptr, 0 removes it).
void RegisterScriptMessages(const ScriptMessageEntry* entries, size_t count);
// The engine's own Japanese catalogue.
const ScriptMessageEntry* JapaneseScriptMessages(size_t* count);

std::string ScriptCompileCodeName(int code);  // "XCE1001"
std::string ScriptRuntimeCodeName(int code);  // "XRE1001"

// "CODE:text" with every %(key)s replaced by its argument; the bare code when
// no catalogue is registered or it has no entry for the code. Unknown keys
// stay as written.
std::string ScriptMessage(const std::string& code, const ScriptMessageArgs& args);
