#include "server/pages.h"

#include <cstdio>

const char kProductPageCsp[] =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

std::string FormatRankingAnswer(const RankingList& list) {
    std::string text;
    for (int place = 0; place < kRankingPlaces; ++place) {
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

const char* CharacterName(int character) {
    switch (character) {
        case 0: return "Ivo";
        case 1: return "Pellar";
    }
    return "?";
}

const char* ModeName(int mode) {
    switch (mode) {
        case 0: return "Standard";
        case 1: return "Respect";
    }
    return "?";
}

namespace {

void AppendTable(std::string& html, int mode, const RankingList& list) {
    html += "<section>\n<h2>";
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
        // The mark is text, not an image or script, so the page's policy
        // stays as strict as it is.
        const char* mark = row.verified
                               ? " <span class=\"verified\" title=\"verified by replay\""
                                 " aria-label=\"verified by replay\">&#10003;</span>"
                               : "";
        html += "<tr><td>" + std::to_string(place + 1) + "</td><td>" + HtmlEscape(row.name) + mark +
                "</td><td>" + score + "</td><td>" + CharacterName(row.character) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

std::string RenderProductPage(const RankingList lists[kModeCount]) {
    std::string html =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>KORVAMOSS - ranking</title>\n"
        "<style>\n"
        "body{font-family:sans-serif;background:#10141c;color:#e8e8e8;margin:2em auto;max-width:44em;padding:0 1em}\n"
        "h1{letter-spacing:.2em}\n"
        "section{display:inline-block;vertical-align:top;margin:0 2em 2em 0}\n"
        "table{border-collapse:collapse}\n"
        "th,td{padding:.2em .8em;border-bottom:1px solid #345}\n"
        "td:nth-child(1),td:nth-child(3){text-align:right;font-variant-numeric:tabular-nums}\n"
        ".empty{color:#9ab}\n"
        ".verified{color:#7d7}\n"
        ".play a{color:#ffd65a;font-weight:bold}\n"
        "</style>\n</head>\n<body>\n"
        "<h1>KORVAMOSS</h1>\n"
        "<p>A mouse-driven tile-clearing puzzle. Scores registered from the game-over "
        "screen appear here: the ten best players of each mode.</p>\n"
        "<p class=\"play\"><a href=\"/product/qz41/play/\">Play now</a> in your browser.</p>\n";
    for (int mode = 0; mode < kModeCount; ++mode) AppendTable(html, mode, lists[mode]);
    html += "<p><small>#qz41</small></p>\n</body>\n</html>\n";
    return html;
}
