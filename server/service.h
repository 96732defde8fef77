// The HTTP face of the ranking: routes under /product/qz41/.
#pragma once

namespace httplib {
class Server;
}
class CRankingStore;

// Registers the handlers on server; store must outlive it.
void InstallRankingRoutes(httplib::Server& server, CRankingStore& store);
