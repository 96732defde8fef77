// Turning a script file's bytes into source text the lexer can walk: the
// encoding is decided once per file, and the lexer asks how many bytes make
// up the character at a position so that the second byte of a Shift-JIS
// character is never mistaken for a quote, a backslash or a line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ScriptEncoding { Utf8, ShiftJis };

// The largest script file the engine reads. The game's configuration is a
// handful of lines; anything near this size is not a configuration.
constexpr size_t kScriptFileLimit = 1u << 20;

struct ScriptSource {
    std::string_view text;  // the bytes after any UTF-8 byte order mark
    ScriptEncoding encoding = ScriptEncoding::Utf8;
};

bool IsValidUtf8(std::string_view bytes);

// A file starting with the UTF-8 byte order mark, or valid UTF-8 throughout,
// is UTF-8 (the mark is dropped); anything else is Shift-JIS.
ScriptSource DetectScriptSource(std::string_view bytes);

// Bytes in the character starting at text[pos]: 2 for a Shift-JIS lead byte
// followed by a valid trail byte, else 1. In UTF-8 every byte of a multi-byte
// character is 0x80 or above, so walking it byte by byte is already safe.
size_t ScriptCharLength(const ScriptSource& source, size_t pos);

enum class ScriptReadResult { Ok, CannotOpen, TooLarge };

// Reads the whole file (binary, so bytes are kept as they are) into out.
ScriptReadResult ReadScriptFile(const char* path, std::string* out);
