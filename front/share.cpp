/*
 * Builds share-page addresses for a score or a daily game and decides whether the ranking server's
 * host may appear in them. Each address fills placeholders in a translated status text and
 * percent-encodes it. It then appends either a product-page or watch link plus the hashtag, or the
 * hashtag alone. ShareableServer gates the link: it cuts the server address down to a bare
 * lower-case host and reads it as IPv4 in any resolver spelling or as IPv6. It refuses loopback,
 * private, link-local and similar ranges, single-label names and local-only endings.
 * OpenShareAddress both opens the address and copies it, and reports the two outcomes together.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "front/share.h"
#include "net/percent.h"
#include "platform/seams.h"
#include "platform/translate.h"

namespace {

// The status text, before it is percent-encoded. The game's own words are
// the Japanese; {mode}, {character} and {score} are filled in.
constexpr const char* STATUS_TEXT = N_("【KORVAMOSS】{mode}モード：{character}ちゃんで{score}点獲得した！ ");
constexpr const char* DAILY_TEXT = N_("【KORVAMOSS】{date}のデイリー {mode}モード：{score}点 ");
constexpr const char* DAILY_PLACE_TEXT = N_("【KORVAMOSS】{date}のデイリー {mode}モード：{score}点、{total}人中{place}位 ");
// Indexed with any value other than 1 read as 0, so an out-of-range mode or character never reads
// past either array.
constexpr const char* MODE_NAMES[2] = {"Standard", "Respect"};
constexpr const char* CHARACTER_NAMES[2] = {"Ivo", "Pellar"};
constexpr const char* SHARE_PAGE = "http://twitter.com/home?status=";
// These pieces are already percent-encoded and are appended as they stand; only the host between
// them is encoded at run time.
constexpr const char* PRODUCT_PREFIX = "http%3A%2F%2F";
constexpr const char* SECURE_PRODUCT_PREFIX = "https%3A%2F%2F";
constexpr const char* PRODUCT_SUFFIX = "%2Fproduct%2Fqz41%2F";
constexpr const char* HASHTAG_PIECE = "%20%23qz41";

// Only the first occurrence is replaced, and a translated text that lacks the key is left as it
// is.
void Fill(std::string& text, const char* key, const std::string& value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, std::strlen(key), value);
}

}  // namespace

std::string HostOfAddress(const std::string& address) {
    size_t start = address.find("://");
    // With no "://", the whole address is taken to begin at the authority.
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos) end = address.size();
    std::string authority = address.substr(start, end - start);
    // Credentials in the address must never end up in a public post.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return authority;
}

namespace {

// The host name of an address: no port, no brackets round an IPv6 literal,
// no zone, lower case, no final dot.
std::string HostName(const std::string& address) {
    std::string host = HostOfAddress(address);
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        // A '[' with no closing ']' keeps the rest of the text after the bracket.
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (host.find(':') == host.rfind(':')) {
        host = host.substr(0, host.find(':'));  // one colon: the port
    }
    const size_t zone = host.find('%');
    if (zone != std::string::npos) host.erase(zone);
    // Lower-casing here is what lets the hex parsers and the list of endings check lower-case
    // letters only.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    while (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t at = text.find(separator, begin);
        // Empty fields are kept: "a..b" gives three parts, the middle one empty, which
        // ParseAddressNumber then refuses.
        parts.push_back(text.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
        if (at == std::string::npos) return parts;
        begin = at + 1;
    }
}

// One number of an IPv4 address as the resolver reads it: decimal, 0x hex
// or 0-led octal.
bool ParseAddressNumber(const std::string& text, uint64_t* out) {
    if (text.empty()) return false;
    int base = 10;
    size_t i = 0;
    // "0x" alone has size 2, so it falls to the octal branch, where 'x' is no digit and the number
    // fails.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0 || digit >= base) return false;
        value = value * base + digit;
        // Checked after every digit, so a long run of digits is refused as soon as it passes 32
        // bits.
        if (value > 0xFFFFFFFFu) return false;
    }
    *out = value;
    return true;
}

// An IPv4 address in any form a resolver accepts ("127.1", "2130706433",
// "0x7f.0.0.1" are all loopback), so that no spelling slips past the check.
bool ParseIPv4(const std::string& host, uint32_t* out) {
    const std::vector<std::string> parts = Split(host, '.');
    if (parts.size() > 4) return false;
    uint64_t numbers[4] = {};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!ParseAddressNumber(parts[i], &numbers[i])) return false;
    uint32_t address = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (numbers[i] > 255) return false;
        address |= uint32_t(numbers[i]) << (24 - 8 * i);
    }
    // The last number fills every bit the earlier ones leave. For "127.1", 127 goes to the top
    // byte and 1 must fit in 24 bits, giving 0x7F000001. A single part may use all 32 bits, so
    // "2130706433" is that same address.
    const int lastBits = 32 - 8 * int(parts.size() - 1);
    if (lastBits < 32 && numbers[parts.size() - 1] >= (uint64_t(1) << lastBits)) return false;
    *out = address | uint32_t(numbers[parts.size() - 1]);
    return true;
}

bool HexGroup(const std::string& text, uint16_t* out) {
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return false;
        value = value * 16 + unsigned(digit);
    }
    *out = uint16_t(value);
    return true;
}

// Eight groups, "::" for a run of zeros, an IPv4 tail allowed.
bool ParseIPv6(const std::string& host, uint16_t groups[8]) {
    if (host.find(':') == std::string::npos) return false;
    const size_t gap = host.find("::");
    // A second "::" is refused, as the length of each zero run could not be told.
    if (gap != std::string::npos && host.find("::", gap + 1) != std::string::npos) return false;
    auto side = [](const std::string& text, std::vector<uint16_t>* out) {
        if (text.empty()) return true;
        const std::vector<std::string> parts = Split(text, ':');
        for (size_t i = 0; i < parts.size(); ++i) {
            uint32_t v4 = 0;
            if (i + 1 == parts.size() && parts[i].find('.') != std::string::npos) {
                // An embedded IPv4 tail must be a dotted quad, and it fills two groups, high half
                // first.
                if (Split(parts[i], '.').size() != 4 || !ParseIPv4(parts[i], &v4)) return false;
                out->push_back(uint16_t(v4 >> 16));
                out->push_back(uint16_t(v4 & 0xFFFF));
                continue;
            }
            uint16_t group = 0;
            if (!HexGroup(parts[i], &group)) return false;
            out->push_back(group);
        }
        return true;
    };
    std::vector<uint16_t> head, tail;
    if (gap == std::string::npos) {
        if (!side(host, &head) || head.size() != 8) return false;
    } else {
        if (!side(host.substr(0, gap), &head) || !side(host.substr(gap + 2), &tail)) return false;
        // "::" stands for at least one zero group, so at most seven groups can be written out.
        if (head.size() + tail.size() > 7) return false;
    }
    for (int i = 0; i < 8; ++i) groups[i] = 0;
    for (size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
    // The tail is right-aligned to the last group, with zeros between it and the head: "fe80::1"
    // puts 1 in group 7.
    for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
    return true;
}

bool PublicIPv4(uint32_t a) {
    const unsigned first = a >> 24, second = (a >> 16) & 0xFF;
    if (first == 0 || first == 10 || first == 127 || first >= 224) return false;  // this net, private, loopback, multicast and up
    // Masking the second byte with 0xC0 equal to 64 matches 100.64 to 100.127.
    if (first == 100 && (second & 0xC0) == 64) return false;                       // shared (carrier NAT)
    if (first == 169 && second == 254) return false;                              // link-local
    // Matches 172.16 to 172.31.
    if (first == 172 && (second & 0xF0) == 16) return false;                       // private
    if (first == 192 && second == 168) return false;                              // private
    return true;
}

bool PublicIPv6(const uint16_t g[8]) {
    bool zeroHead = true;
    for (int i = 0; i < 5; ++i) zeroHead = zeroHead && g[i] == 0;
    // An ::ffff:a.b.c.d address is judged as the IPv4 address it carries.
    if (zeroHead && g[5] == 0xFFFF) return PublicIPv4((uint32_t(g[6]) << 16) | g[7]);  // IPv4-mapped
    if (zeroHead && g[5] == 0 && g[6] == 0 && g[7] <= 1) return false;                 // unspecified, loopback
    if ((g[0] & 0xFE00) == 0xFC00) return false;                                        // unique local
    if ((g[0] & 0xFFC0) == 0xFE80 || (g[0] & 0xFFC0) == 0xFEC0) return false;          // link- and site-local
    if ((g[0] & 0xFF00) == 0xFF00) return false;                                        // multicast
    return true;
}

}  // namespace

bool ShareableServer(const std::string& rankingServer) {
    const std::string host = HostName(rankingServer);
    if (host.empty()) return false;
    uint32_t v4 = 0;
    // Numeric spellings are tried first, so "2130706433" or "0x7f.1" is judged as an address, not
    // as a name.
    if (ParseIPv4(host, &v4)) return PublicIPv4(v4);
    uint16_t v6[8];
    if (host.find(':') != std::string::npos) return ParseIPv6(host, v6) && PublicIPv6(v6);
    // A name of one label is looked up on the local network only; these
    // endings are kept for machines at home, in an office or on this one.
    if (host.find('.') == std::string::npos) return false;
    for (const char* local : {".localhost", ".local", ".localdomain", ".home.arpa", ".internal", ".intranet",
                              ".private", ".corp", ".home", ".lan"})
        if (EndsWith(host, local)) return false;
    return true;
}

std::string ShareAddress(int mode, int character, int32_t score, const std::string& rankingServer) {
    std::string status = Tr(STATUS_TEXT);
    Fill(status, "{mode}", MODE_NAMES[mode == 1 ? 1 : 0]);
    Fill(status, "{character}", CHARACTER_NAMES[character == 1 ? 1 : 0]);
    Fill(status, "{score}", std::to_string(score));
    std::string url = SHARE_PAGE;
    // Letters and digits stay as they are; every other byte, the UTF-8 of the Japanese text
    // included, becomes %XX in upper-case hex.
    url += PercentEncode(status, PercentKeep::LettersAndDigits, PercentHex::Upper);
    if (!ShareableServer(rankingServer)) {
        // The status text already ends in a space.
        url += HASHTAG_PIECE + 3;
        return url;
    }
    url += rankingServer.compare(0, 8, "https://") == 0 ? SECURE_PRODUCT_PREFIX : PRODUCT_PREFIX;
    url += PercentEncode(HostOfAddress(rankingServer), PercentKeep::LettersAndDigits, PercentHex::Upper);
    url += PRODUCT_SUFFIX;
    url += HASHTAG_PIECE;
    return url;
}

std::string DailyShareAddress(const std::string& date, int mode, int32_t score, int place, int total,
                              const std::string& watchAddress, const std::string& rankingServer) {
    // A text chosen with place <= 0 has no {place} or {total}, so those two fills change nothing.
    std::string status = Tr(place > 0 ? DAILY_PLACE_TEXT : DAILY_TEXT);
    Fill(status, "{date}", date);
    Fill(status, "{mode}", MODE_NAMES[mode == 1 ? 1 : 0]);
    Fill(status, "{score}", std::to_string(score));
    Fill(status, "{place}", std::to_string(place));
    Fill(status, "{total}", std::to_string(total));
    std::string url = SHARE_PAGE;
    url += PercentEncode(status, PercentKeep::LettersAndDigits, PercentHex::Upper);
    // The watch link goes in only when the server is shareable and a watch address is known;
    // otherwise just the tag follows.
    if (ShareableServer(rankingServer) && !watchAddress.empty()) {
        url += PercentEncode(watchAddress, PercentKeep::LettersAndDigits, PercentHex::Upper);
        url += HASHTAG_PIECE;
    } else {
        // The status text already ends in a space.
        url += HASHTAG_PIECE + 3;
    }
    return url;
}

bool CopyTextToClipboard(const char* text) { return SetClipboard(text); }

ShareResult OpenShareAddress(const std::string& url) {
    const bool opened = OpenInBrowser(url.c_str());
    const bool copied = CopyTextToClipboard(url.c_str());
    // Both steps are always tried, and each of the four results says which of the two worked.
    return opened ? (copied ? ShareResult::Opened : ShareResult::OpenedNoClipboard)
                  : (copied ? ShareResult::NoBrowser : ShareResult::NoBrowserOrClipboard);
}
