#include "server/score_store.h"

#include "server/pg_store.h"
#include "server/ranking_store.h"

std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& location, std::string& error) {
    if (IsPostgresLocation(location)) {
        auto store = std::make_unique<CPostgresStore>();
        if (!store->Open(location)) {
            error = store->LastError();
            return nullptr;
        }
        return store;
    }
    auto store = std::make_unique<CRankingStore>();
    if (!store->Open(location)) {
        error = store->LastError();
        return nullptr;
    }
    return store;
}
