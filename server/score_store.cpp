/*
 * Builds the score store over one of two backends, chosen by the location text: a PostgreSQL pool
 * with the given number of connections, or an embedded SQLite file. If the backend fails to open,
 * or the store fails its own Open, the result is null and error is set.
 */
#include "server/sql_store.h"

#include "server/pg_backend.h"
#include "server/sql_store.h"
#include "server/sqlite_backend.h"

std::unique_ptr<CSqlStore> OpenScoreStore(const std::string& location, std::string& error, int connections) {
    std::unique_ptr<CSqlBackend> backend;
    if (IsPostgresLocation(location)) {
        auto postgres = std::make_unique<CPostgresBackend>(connections);
        if (!postgres->Open(location)) {
            error = postgres->LastError();
            return nullptr;
        }
        backend = std::move(postgres);
    } else {
        auto sqlite = std::make_unique<CSqliteBackend>();
        if (!sqlite->Open(location)) {
            error = sqlite->LastError();
            return nullptr;
        }
        backend = std::move(sqlite);
    }
    auto store = std::make_unique<CSqlStore>(std::move(backend));
    if (!store->Open(error)) return nullptr;
    return store;
}
