/*
 * Builds the bodies the server answers with: the ranking text the game reads, the product page's
 * HTML, and the page's own picture and download files. The operator's downloads are read once from
 * a folder by LoadProductDownloads, which keeps each file's bytes and SHA-256. SetProductShelf
 * then stores them in a function-local static shelf that the shorter RenderProductPage and
 * ServeProductFile read. The page is assembled by appending sections in order: downloads, one
 * ranking table per mode, then the daily lists for two days. Every name taken from the lists
 * passes through HtmlEscape before it reaches the page.
 */
#include "server/pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server/product_picture.h"

// Text and a picture of our own: no script, no frame, nothing from elsewhere.
const char kProductPageCsp[] =
    "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Always writes kRankingPlaces lines and reads rows only below list.count. With count 2 the answer
// is "1,A,500,0\n2,B,300,1\n3\n…" and then the bare ranks up to the last place.
std::string FormatRankingAnswer(const RankingList& list) {
    std::string text;
    for (int place = 0; place < kRankingPlaces; ++place) {
        // The separator goes before each line after the first, so the answer has no final line
        // feed.
        if (place > 0) text += '\n';
        text += std::to_string(place + 1);
        if (place < list.count) {
            const RankingRow& row = list.rows[size_t(place)];
            text += ',';
            text += row.name;
            text += ',';
            text += std::to_string(row.score);
            text += ',';
            text += std::to_string(row.character);
        }
    }
    return text;
}

// Besides '<', '>' and '&', both quote characters are replaced, because escaped text also lands
// inside the double-quoted href of WatchLink. For example, "a<b" becomes "a&lt;b". Reserving the
// input size is only a starting guess; each escape makes the string grow past it.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c; break;
        }
    }
    return out;
}

// Any value other than 0 or 1 gives "?" rather than failing, so a stored out-of-range character
// still renders.
const char* CharacterName(int character) {
    switch (character) {
        case 0: return "Ivo";
        case 1: return "Pellar";
    }
    return "?";
}

// As with CharacterName, an unknown mode renders as "?".
const char* ModeName(int mode) {
    switch (mode) {
        case 0: return "Standard";
        case 1: return "Respect";
    }
    return "?";
}

namespace {

// The picture's served path is this prefix plus kProductPictureName.
constexpr const char kProductPath[] = "/product/qz41/";
// A downloads folder holds a package or two of a few megabytes.
constexpr off_t kDownloadMaxBytes = 256 * 1024 * 1024;

// Constructed on first use. SetProductShelf replaces it before the server starts, and from then on
// it is only read, so concurrent readers need no lock.
ProductShelf& Shelf() {
    static ProductShelf shelf;
    return shelf;
}

// Only the exact lowercase suffixes count, and the name must be longer than the suffix, so a bare
// ".deb" is refused. Null tells LoadProductDownloads to skip the entry.
const char* DownloadLabel(std::string_view name) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") return "Linux: Debian 12 package";
    if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") return "Windows: zip, unpack and run korvamoss.exe";
    return nullptr;
}

// Names a build writes: letters, digits, '.', '-', '_', '+', '~', not hidden.
bool PlainName(std::string_view name) {
    // A leading dot refuses ".", ".." and hidden files; names over 128 characters are refused too.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        // The cast keeps isalnum away from negative char values, which would be undefined
        // behaviour.
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".-_+~", c)) return false;
    }
    return true;
}

bool ReadRegularFile(int folder, const char* name, std::string& out) {
    // openat resolves the name inside the already opened folder. O_NOFOLLOW makes the open fail
    // when the name is a symbolic link.
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // fstat checks the descriptor itself, so the type and size tested belong to the very file that
    // is read. Anything over 256 MiB is refused.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kDownloadMaxBytes;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        // The loop retries on EINTR. An end of file before the size fstat reported, or a read
        // error, fails the whole file. A file that grows after fstat is read only up to that size.
        while (ok && got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else got += size_t(n);
        }
    }
    close(fd);
    return ok;
}

// Turns the 32-byte digest into 64 lowercase hex characters, high nibble first; the byte 0xA5
// gives "a5".
std::string Sha256Hex(const std::string& data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// From 1 MiB up, one decimal in MB: 1572864 bytes shows as "1.5 MB". Below that, KB rounded up: 1
// byte shows "1 KB" and 0 shows "0 KB".
std::string SizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    else std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
    return text;
}

// The browser build plays a kept replay from its ranking server when its
// address says ?watch=ID; IDs are letters, digits, '-' and '_' alone.
std::string WatchLink(const std::string& id, bool playable) {
    // Empty unless the browser build is offered and the entry kept a replay.
    if (!playable || id.empty()) return "";
    return " <a class=\"watch\" href=\"/product/qz41/play/?watch=" + HtmlEscape(id) + "\">watch</a>";
}

// The mark is text, not an image or script, so the page's policy stays as
// strict as it is; the cell never breaks, so on a narrow screen the mark
// stays beside its name.
constexpr const char kVerifiedMark[] =
    "&nbsp;<span class=\"verified\" title=\"verified by replay\" aria-label=\"verified by replay\">&#10003;</span>";

// Every entry gets the verified mark without a check, as a daily list holds only games the server
// played back. Places come from the entries, not their order. With ten shown and a total of 37, a
// note reads "37 players in all."
void AppendDaily(std::string& html, const std::string& day, int mode, const ListAnswer& list, bool playable) {
    html += "<section class=\"list\">\n<h3>" + HtmlEscape(day) + ", " + ModeName(mode) + " mode</h3>\n";
    if (list.top.empty()) {
        html += "<p class=\"empty\">No daily game verified.</p>\n</section>\n";
        return;
    }
    html += "<table>\n<thead><tr><th>#</th><th>Name</th><th>Score</th><th>Character</th></tr></thead>\n<tbody>\n";
    for (const ListEntry& entry : list.top) {
        char score[16];
        // Pads to six digits: 4210 shows as "004210"; 16 bytes hold any int.
        std::snprintf(score, sizeof score, "%06d", entry.score);
        html += "<tr><td>" + std::to_string(entry.place) + "</td><td>" + HtmlEscape(entry.name) + kVerifiedMark +
                WatchLink(entry.id, playable) + "</td><td>" + score + "</td><td>" + CharacterName(entry.character) +
                "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";
    if (list.total > int64_t(list.top.size())) {
        html += "<p class=\"note\">" + std::to_string(list.total) + " players in all.</p>\n";
    }
    html += "</section>\n";
}

// Places are numbered from the row index, counting from 1. The mark and watch link appear only on
// rows flagged verified, and the link uses the row's replayId.
void AppendTable(std::string& html, int mode, const RankingList& list, bool playable) {
    html += "<section class=\"list\">\n<h2>";
    html += ModeName(mode);
    html += " mode</h2>\n";
    if (list.count == 0) {
        html += "<p class=\"empty\">No scores registered yet.</p>\n</section>\n";
        return;
    }
    html += "<table>\n<thead><tr><th>#</th><th>Name</th><th>Score</th><th>Character</th></tr></thead>\n<tbody>\n";
    for (int place = 0; place < list.count; ++place) {
        const RankingRow& row = list.rows[size_t(place)];
        char score[16];
        std::snprintf(score, sizeof score, "%06d", row.score);
        const std::string mark = row.verified ? kVerifiedMark + WatchLink(row.replayId, playable) : "";
        html += "<tr><td>" + std::to_string(place + 1) + "</td><td>" + HtmlEscape(row.name) + mark +
                "</td><td>" + score + "</td><td>" + CharacterName(row.character) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
}

// The link is relative ("downloads/NAME"), so it reaches kDownloadsPath when the page is served at
// kProductPath. The hash is hex only and goes in unescaped.
void AppendDownloads(std::string& html, const std::vector<ProductDownload>& downloads) {
    if (downloads.empty()) return;
    html += "<section class=\"downloads\">\n<h2>Download</h2>\n<ul>\n";
    for (const ProductDownload& file : downloads) {
        const std::string name = HtmlEscape(file.name);
        html += "<li><a href=\"downloads/" + name + "\" download>" + name + "</a> <span class=\"size\">" +
                SizeText(file.bytes) + "</span><br>" + HtmlEscape(file.label) +
                "<br><span class=\"sum\">SHA-256 <code>" + file.sha256 + "</code></span></li>\n";
    }
    html += "</ul>\n<p class=\"note\">Check a file with <code>sha256sum</code> before you install it.</p>\n"
            "</section>\n";
}

}  // namespace

// out is cleared first, so on either failure it is empty. Entries that fail a check or cannot be
// read are skipped silently. readdir's order is unspecified, hence the sort by name. Every body
// stays in memory for ServeProductFile.
bool LoadProductDownloads(const std::string& folder, std::vector<ProductDownload>& out, std::string& error) {
    out.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = "cannot read " + folder + ": " + std::strerror(errno);
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const char* label = DownloadLabel(name);
        if (!label || !PlainName(name)) continue;
        ProductDownload file;
        // dirfd lends the open folder's descriptor, so the checked name is opened in that folder
        // and not by a joined path.
        if (!ReadRegularFile(dirfd(dir), name.c_str(), file.body)) continue;
        file.name = name;
        file.label = label;
        file.bytes = file.body.size();
        file.sha256 = Sha256Hex(file.body);
        out.push_back(std::move(file));
    }
    closedir(dir);
    if (out.empty()) {
        error = folder + " holds no .deb or .zip to offer";
        return false;
    }
    std::sort(out.begin(), out.end(),
              [](const ProductDownload& a, const ProductDownload& b) { return a.name < b.name; });
    return true;
}

void SetProductShelf(ProductShelf shelf) { Shelf() = std::move(shelf); }

std::string ProductPicturePath() { return std::string(kProductPath) + kProductPictureName; }

// The inline style sheet is allowed by kProductPageCsp's style-src 'unsafe-inline'. The picture's
// url stays under img-src 'self'. lists must hold kModeCount entries, indexed by mode.
std::string RenderProductPage(const RankingList lists[kModeCount], const ProductShelf& shelf,
                              const DailyBoards* daily) {
    std::string html =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>KORVAMOSS - a tile-clearing puzzle</title>\n"
        "<style>\n"
        "body{font-family:sans-serif;background:#10141c;color:#e8e8e8;margin:0 auto;max-width:62em;"
        "padding:1em;line-height:1.45}\n"
        "h1{letter-spacing:.2em;margin:.2em 0}\n"
        ".shots{display:flex;flex-wrap:wrap;border:1px solid #345}\n"
        ".shot{flex:1 1 50%;aspect-ratio:4/3;background:#000 0 0/200% 100% no-repeat}\n"
        ".shot+.shot{background-position:100% 0}\n"
        ".rule{font-size:1.15em}\n"
        ".play a{display:inline-block;background:#ffd65a;color:#10141c;font-weight:bold;font-size:1.2em;"
        "padding:.5em 1.2em;border-radius:.3em;text-decoration:none}\n"
        "a{color:#ffd65a}\n"
        ".list{display:inline-block;vertical-align:top;margin:0 2em 1.5em 0;max-width:100%}\n"
        "table{border-collapse:collapse}\n"
        "th,td{padding:.2em .6em;border-bottom:1px solid #345}\n"
        "td:nth-child(1),td:nth-child(3){text-align:right;font-variant-numeric:tabular-nums}\n"
        "td:nth-child(2){white-space:nowrap}\n"
        "h3{font-size:1em;margin:.4em 0}\n"
        ".watch{font-size:.85em;margin-left:.3em}\n"
        ".empty,.note,.size{color:#9ab}\n"
        ".verified{color:#7d7}\n"
        ".downloads ul{padding-left:1.2em}\n"
        ".downloads li{margin-bottom:.8em}\n"
        ".sum code{word-break:break-all;font-size:.85em}\n"
        "@media (max-width:30em){body{padding:.6em}th,td{padding:.2em .35em}.list{margin-right:0}"
        ".shot{flex-basis:100%}}\n"
        "</style>\n</head>\n<body>\n"
        "<h1>KORVAMOSS</h1>\n"
        "<p>A tile-clearing puzzle in the mossy woods, for Linux, Windows and the browser.</p>\n";
    // A background rather than an element of its own: nothing in the page
    // is an image element, so none can come from a name in the lists. Its
    // two halves sit side by side, or one above the other on a phone.
    const std::string picture = "style=\"background-image:url(" + std::string(kProductPictureName) + ")\"";
    html += "<div class=\"shots\"><div class=\"shot\" role=\"img\" " + picture +
            " aria-label=\"The title screen\"></div><div class=\"shot\" role=\"img\" " + picture +
            " aria-label=\"A game under way: an 18 by 18 board of pieces beside the score\"></div></div>\n";
    html +=
        "<p class=\"rule\">Click an empty cell: four rays look right, down, left and up for the nearest piece; "
        "two or more of one kind vanish. Mind the hazards.</p>\n";
    // The same flag decides whether the table rows carry watch links.
    if (shelf.playable) {
        html += "<p class=\"play\"><a href=\"/product/qz41/play/\">Play now</a></p>\n"
                "<p>In your browser, on a computer or a phone (tap to click, hold for the right click). "
                "Once it has started, it starts again without the network; add it to your home screen "
                "to keep it.</p>\n";
    }
    AppendDownloads(html, shelf.downloads);
    html += "<h2>Ranking</h2>\n<p>The ten best players of each mode, registered from the game-over screen. "
            "<span class=\"verified\">&#10003;</span> marks a score the server played back from its "
            "replay.</p>\n";
    for (int mode = 0; mode < kModeCount; ++mode) AppendTable(html, mode, lists[mode], shelf.playable);
    if (daily != nullptr) {
        html += "<h2>Daily game</h2>\n<p>Every day (UTC) one deal per mode, the same for everyone, one attempt "
                "each; only games the server played back are listed.</p>\n";
        // Shows days[0]'s lists for every mode, then days[1]'s.
        for (int when = 0; when < 2; ++when) {
            for (int mode = 0; mode < kModeCount; ++mode) {
                AppendDaily(html, daily->days[when], mode, daily->lists[when][mode], shelf.playable);
            }
        }
    }
    html += "</body>\n</html>\n";
    return html;
}

std::string RenderProductPage(const RankingList lists[kModeCount], const DailyBoards* daily) {
    return RenderProductPage(lists, Shelf(), daily);
}

// A downloads path counts only with at least one character after the prefix, so the folder path
// itself is not covered. Any other name is matched exactly in ServeProductFile and answers 404
// when absent.
bool ProductFileCovers(std::string_view path) {
    const std::string_view downloads = kDownloadsPath;
    return path == ProductPicturePath() ||
           (path.size() > downloads.size() && path.substr(0, downloads.size()) == downloads);
}

// The picture comes from the compiled-in bytes and may be cached for a year. Its name is
// content-named, so new bytes come under a new path.
HttpReply ServeProductFile(std::string_view path) {
    HttpReply reply;
    if (path == ProductPicturePath()) {
        reply.contentType = "image/png";
        reply.body.assign(reinterpret_cast<const char*>(kProductPicture), sizeof kProductPicture);
        reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
        return reply;
    }
    // Expects a path ProductFileCovers accepted, which makes it longer than the prefix.
    const std::string_view name = path.substr(std::string_view(kDownloadsPath).size());
    for (const ProductDownload& file : Shelf().downloads) {
        if (file.name != name) continue;
        // Loaded names all end in ".deb" or ".zip" and are longer than four characters. So this
        // slice is in range, and any name that is not .deb is a zip.
        const bool deb = name.substr(name.size() - 4) == ".deb";
        reply.contentType = deb ? "application/vnd.debian.binary-package" : "application/zip";
        // Each reply gets its own copy of the file's bytes.
        reply.body = file.body;
        reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file.name + "\"");
        // A new build may come under the same name: a browser asks again.
        reply.headers.emplace_back("Cache-Control", "no-cache");
        return reply;
    }
    return PlainReply(404, "not found");
}
