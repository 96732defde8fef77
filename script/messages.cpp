/*
 * Keeps the engine's Japanese message catalogue and one registered catalogue pointer, and builds
 * message strings from it. RegisterScriptMessages stores the caller's array without copying it, so
 * the entries must stay alive for as long as they are registered. JapaneseScriptMessages hands out
 * the built-in table for that purpose. ScriptMessage searches the registered entries in order for
 * the code, passes the text it finds through Tr, and copies that text after a "CODE:" prefix,
 * replacing each %(key)s placeholder from the argument list.
 */
#include "script/messages.h"

#include <cstring>

#include "platform/translate.h"

namespace {

const ScriptMessageEntry kJapanese[] = {
    {"XCE1001", N_("%(line)s行目: ここに使えない文字があります。")},
    {"XCE1002", N_("%(line)s行目: 文字列を閉じる '\"' が必要です。")},
    {"XCE1003", N_("%(line)s行目: コメントを閉じる '*/' が必要です。")},
    {"XCE1004", N_("%(line)s行目: 文字列の中に使えないエスケープ(\\の後の文字)があります。")},
    {"XCE1005", N_("%(line)s行目: 数値の書き方が正しくありません。")},
    {"XCE1006", N_("%(line)s行目: 数値が表せる範囲を超えています。")},
    {"XCE1007", N_("%(line)s行目: ';' が必要です。")},
    {"XCE1008", N_("%(line)s行目: 名前の後に ':' か '=' が必要です。")},
    {"XCE1009", N_("%(line)s行目: 式が必要です。")},
    {"XCE1010", N_("%(line)s行目: ')' が必要です。")},
    {"XCE1011", N_("%(line)s行目: 文の始めには名前が必要です。")},
    {"XCE1012", N_("%(line)s行目: 名前 '%(name)s' はすでに定義されています。")},
    {"XCE1013", N_("%(line)s行目: 名前 '%(name)s' はまだ定義されていません。")},
    {"XCE1014", N_("%(line)s行目: 式の入れ子が深すぎます。")},
    {"XCE1015", N_("%(line)s行目: 文字列が長すぎます。")},
    {"XCE1016", N_("%(line)s行目: 名前が長すぎます。")},
    {"XCE1017", N_("%(line)s行目: エラーが多すぎるため、ここでコンパイルをやめました。")},
    {"XRE1001", N_("ファイル '%(name)s' の%(line)s行目: ゼロで割ることはできません。")},
    {"XRE1002", N_("ファイル '%(name)s' の%(line)s行目: 演算子 '%(op)s' はこの組み合わせの値には使えません。")},
    {"XRE1003", N_("ファイル '%(name)s' の%(line)s行目: 演算子 '%(op)s' はこの値には使えません。")},
    {"XRE1004", N_("ファイル '%(name)s' の%(line)s行目: 文字列が長すぎます。")},
    {"XRE1005", N_("ファイル '%(name)s' の%(line)s行目: 作られた文字列の合計が上限を超えました。")},
    {"XRE1006", N_("ファイル'%(name)s'が大きすぎます。")},
    {"XRE1016", N_("ファイル '%(name)s' のコンパイル中、コンパイルエラーが発生しました。")},
    {"XRE1032", N_("ファイル'%(name)s'が開けません。")},
};

// Shared by every ScriptMessage call. A null pointer with a count of 0 means no catalogue is
// registered.
const ScriptMessageEntry* registered = nullptr;
size_t registeredCount = 0;

std::string CodeName(const char* prefix, int code) {
    return prefix + std::to_string(code);
}

}  // namespace

void RegisterScriptMessages(const ScriptMessageEntry* entries, size_t count) {
    registered = entries;
    // A null array forces the count to 0 whatever count was passed, so the lookup loop never reads
    // through a null pointer.
    registeredCount = entries ? count : 0;
}

const ScriptMessageEntry* JapaneseScriptMessages(size_t* count) {
    *count = sizeof kJapanese / sizeof kJapanese[0];
    return kJapanese;
}

// Example: 1001 becomes "XCE1001", which matches the catalogue's code strings.
std::string ScriptCompileCodeName(int code) { return CodeName("XCE", code); }
std::string ScriptRuntimeCodeName(int code) { return CodeName("XRE", code); }

std::string ScriptMessage(const std::string& code, const ScriptMessageArgs& args) {
    const char* text = nullptr;
    // The search is linear, and if a code appears twice the first entry wins.
    for (size_t i = 0; i < registeredCount; ++i) {
        if (code == registered[i].code) {
            text = Tr(registered[i].text);
            break;
        }
    }
    // With no catalogue, or no entry for the code, the result is the bare code, with no colon and
    // no text.
    if (!text) return code;

    std::string out = code + ":";
    // Arguments are inserted as they are and never rescanned, so a file name
    // that itself contains "%(...)s" comes out literally.
    const char* p = text;
    while (*p) {
        // A placeholder runs from "%(" to the first ")s" after it, and its key is whatever lies
        // between. Example: "%(line)s" has the key "line".
        if (p[0] == '%' && p[1] == '(') {
            const char* close = std::strstr(p + 2, ")s");
            if (close) {
                std::string key(p + 2, close);
                const std::string* value = nullptr;
                for (const auto& arg : args) {
                    if (key == arg.first) {
                        value = &arg.second;
                        break;
                    }
                }
                // Only a key present in args is replaced; the first matching argument wins.
                // Otherwise control falls through, the '%' is copied as an ordinary byte and the
                // placeholder stays as written.
                if (value) {
                    out += *value;
                    p = close + 2;
                    continue;
                }
            }
        }
        // Copying goes one byte at a time, and multi-byte UTF-8 passes through unchanged because
        // '%' and '(' are ASCII.
        out += *p++;
    }
    return out;
}
