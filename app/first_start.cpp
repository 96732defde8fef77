/*
 * Writes the player's first config.txt. For an unpacked game, WriteFirstConfig copies the shipped
 * file in the player's language. For an installed game, ChooseNameAtFirstStart asks for a Name
 * until NameProblemText accepts it, then writes the shipped file with WithPlayerName's line
 * spliced in. Both write atomically with mode 0600 and do nothing when config.txt already exists.
 */
#include "app/first_start.h"

#include <fstream>
#include <iterator>

#include "app/config.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/translate.h"

// Looked up with Tr where it is asked.
const char kNameQuestion[] = N_("プレイヤー名を入力してください。ランキングに登録されます。英数字 (0-9, a-z, A-Z) で1~8文字。");

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A line that defines Name: optional blanks, "Name", optional blanks, ':'.
bool DefinesName(const std::string& text, size_t begin, size_t end) {
    size_t i = begin;
    while (i < end && IsSpace(text[i])) ++i;
    // "Name" holds no line break, so a match never runs past the line; "Names:" fails at the check
    // for ':' below.
    if (text.compare(i, 4, "Name") != 0) return false;
    i += 4;
    while (i < end && IsSpace(text[i])) ++i;
    return i < end && text[i] == ':';
}

}  // namespace

std::string WithPlayerName(const std::string& configText, const std::string& name) {
    const std::string line = "Name : \"" + name + "\";";
    for (size_t begin = 0; begin < configText.size();) {
        size_t end = configText.find('\n', begin);
        if (end == std::string::npos) end = configText.size();
        size_t content = end;
        // The '\r' of a CRLF line is left outside the replaced span, so substr(content) keeps the
        // line's "\r\n".
        if (content > begin && configText[content - 1] == '\r') --content;
        // Only the first definition is replaced; any later one stays as written.
        if (DefinesName(configText, begin, content))
            return configText.substr(0, begin) + line + configText.substr(content);
        begin = end + 1;
    }
    std::string out = configText;
    // Without this, the new definition would be glued onto the last line.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + line + "\n";
}

namespace {

bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Reaching the end sets eofbit, so only badbit counts as a failed read.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool WriteFirstConfig(const std::string& folder, bool japanese) {
    const std::string own = folder + "/config.txt";
    if (PathExists(own)) return true;
    const std::string japaneseFile = folder + "/config.ja.txt", englishFile = folder + "/config.en.txt";
    std::string bytes;
    const std::string& first = japanese ? japaneseFile : englishFile;
    const std::string& second = japanese ? englishFile : japaneseFile;
    // With neither shipped file readable there is nothing to copy, which is not a failure.
    if (!ReadWhole(first, &bytes) && !ReadWhole(second, &bytes)) return true;
    // 0600 as for the installed game's copy: the file may come to hold a secret.
    return WriteFileAtomic(own.c_str(), bytes.data(), bytes.size(), 0600);
}

bool ChooseNameAtFirstStart(const GamePaths& paths,
                            const std::function<bool(const std::string& problem, std::string* answer)>& ask) {
    if (!paths.installed || paths.configFolder.empty()) return true;
    const std::string own = paths.configFolder + "/config.txt";
    if (PathExists(own)) return true;
    // A shipped file that cannot be opened leaves this empty, so the result is the Name line
    // alone.
    std::ifstream in(paths.gameFolder + "/config.txt", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string problem, name;
    for (;;) {
        if (!ask(problem, &name)) return false;
        // Each refusal becomes the problem shown with the next question; an empty text ends the
        // loop.
        problem = NameProblemText(name, NameSource::PageQuestion);
        if (problem.empty()) break;
    }
    const std::string text = WithPlayerName(shipped, name);
    // 0600 as for the copy the desktop game makes: the file may come to hold a secret.
    return MakePrivateFolder(paths.configFolder) && WriteFileAtomic(own.c_str(), text.data(), text.size(), 0600);
}
