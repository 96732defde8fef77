#include "server/service.h"

#include <httplib.h>

#include <cstdio>
#include <string_view>

#include "server/pages.h"
#include "server/ranking_store.h"
#include "server/record.h"

namespace {

const char kTextPlain[] = "text/plain; charset=utf-8";

void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", kTextPlain);
}

// The raw value of a query parameter that must appear exactly once. The
// query is read from the request line as sent: the library's own parsing
// folds repeated pairs together and cuts values at a second "=", which
// would let malformed queries through.
bool SingleParam(const httplib::Request& req, std::string_view key, std::string& value) {
    std::string_view target = req.target;
    size_t question = target.find('?');
    if (question == std::string_view::npos) return false;
    std::string_view query = target.substr(question + 1);
    size_t fragment = query.find('#');
    if (fragment != std::string_view::npos) query = query.substr(0, fragment);
    int found = 0;
    while (true) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key) {
            ++found;
            value = equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return found == 1;
}

}  // namespace

void InstallRankingRoutes(httplib::Server& server, CRankingStore& store) {
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    server.Get("/product/qz41/ranking.cgi", [&store](const httplib::Request& req, httplib::Response& res) {
        std::string mode;
        if (!SingleParam(req, "mode", mode) || (mode != "0" && mode != "1")) {
            Refuse(res, 400, "mode must be 0 or 1");
            return;
        }
        RankingList list;
        if (!store.Top(mode[0] - '0', list)) {
            std::fprintf(stderr, "korvamoss-server: ranking: %s\n", store.LastError().c_str());
            Refuse(res, 500, "ranking unavailable");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(FormatRankingAnswer(list), kTextPlain);
    });

    server.Get("/product/qz41/register.cgi", [&store](const httplib::Request& req, httplib::Response& res) {
        std::string data;
        if (!SingleParam(req, "data", data)) {
            Refuse(res, 400, "data is required once");
            return;
        }
        ScoreRecord record;
        RecordError error = DecodeScoreRecord(data, record);
        if (error != RecordError::None) {
            Refuse(res, 400, DescribeRecordError(error));
            return;
        }
        if (store.Register(record) == StoreResult::Failed) {
            std::fprintf(stderr, "korvamoss-server: register: %s\n", store.LastError().c_str());
            Refuse(res, 500, "not stored");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content("ok", kTextPlain);
    });

    server.Get("/product/qz41/", [&store](const httplib::Request&, httplib::Response& res) {
        RankingList lists[kModeCount];
        for (int mode = 0; mode < kModeCount; ++mode) {
            if (!store.Top(mode, lists[mode])) {
                std::fprintf(stderr, "korvamoss-server: page: %s\n", store.LastError().c_str());
                Refuse(res, 500, "ranking unavailable");
                return;
            }
        }
        res.set_header("Content-Security-Policy", kProductPageCsp);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(RenderProductPage(lists), "text/html; charset=utf-8");
    });
}
