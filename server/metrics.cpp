#include "server/metrics.h"

#include <cstdio>

int CMetrics::StatusSlot(int status) {
    for (int i = 0; i < kStatusSlots - 1; ++i) {
        if (kStatuses[size_t(i)] == status) return i;
    }
    return kStatusSlots - 1;
}

void CMetrics::Record(RouteId route, int status, double seconds) {
    Series& s = series[size_t(route)][size_t(StatusSlot(status))];
    s.count.fetch_add(1, std::memory_order_relaxed);
    s.microseconds.fetch_add(uint64_t(seconds * 1e6), std::memory_order_relaxed);
    for (size_t b = 0; b < kBuckets.size(); ++b) {
        if (seconds <= kBuckets[b]) {
            s.buckets[b].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
}

std::string CMetrics::Render(int openConnections, uint64_t droppedLogLines) const {
    std::string out;
    char line[1024];
    out += "# HELP korvamoss_requests_total Requests answered, by route and status.\n";
    out += "# TYPE korvamoss_requests_total counter\n";
    auto statusText = [](int slot) {
        return slot < kStatusSlots - 1 ? std::to_string(kStatuses[size_t(slot)]) : std::string("other");
    };
    for (int r = 0; r < kRouteCount; ++r) {
        for (int st = 0; st < kStatusSlots; ++st) {
            uint64_t count = series[size_t(r)][size_t(st)].count.load(std::memory_order_relaxed);
            if (count == 0) continue;
            std::snprintf(line, sizeof line, "korvamoss_requests_total{route=\"%s\",status=\"%s\"} %llu\n",
                          RouteLabel(RouteId(r)), statusText(st).c_str(), static_cast<unsigned long long>(count));
            out += line;
        }
    }
    out += "# HELP korvamoss_request_duration_seconds Time from the request line to the answer being ready.\n";
    out += "# TYPE korvamoss_request_duration_seconds histogram\n";
    for (int r = 0; r < kRouteCount; ++r) {
        for (int st = 0; st < kStatusSlots; ++st) {
            const Series& s = series[size_t(r)][size_t(st)];
            uint64_t count = s.count.load(std::memory_order_relaxed);
            if (count == 0) continue;
            std::string labels = std::string("route=\"") + RouteLabel(RouteId(r)) + "\",status=\"" + statusText(st) + "\"";
            uint64_t cumulative = 0;
            for (size_t b = 0; b < kBuckets.size(); ++b) {
                cumulative += s.buckets[b].load(std::memory_order_relaxed);
                std::snprintf(line, sizeof line, "korvamoss_request_duration_seconds_bucket{%s,le=\"%g\"} %llu\n",
                              labels.c_str(), kBuckets[b], static_cast<unsigned long long>(cumulative));
                out += line;
            }
            std::snprintf(line, sizeof line,
                          "korvamoss_request_duration_seconds_bucket{%s,le=\"+Inf\"} %llu\n"
                          "korvamoss_request_duration_seconds_sum{%s} %.6f\n"
                          "korvamoss_request_duration_seconds_count{%s} %llu\n",
                          labels.c_str(), static_cast<unsigned long long>(count), labels.c_str(),
                          double(s.microseconds.load(std::memory_order_relaxed)) / 1e6, labels.c_str(),
                          static_cast<unsigned long long>(count));
            out += line;
        }
    }
    std::snprintf(line, sizeof line,
                  "# HELP korvamoss_open_connections Connections open now.\n"
                  "# TYPE korvamoss_open_connections gauge\n"
                  "korvamoss_open_connections %d\n"
                  "# HELP korvamoss_refused_connections_total Connections closed for their address's limit.\n"
                  "# TYPE korvamoss_refused_connections_total counter\n"
                  "korvamoss_refused_connections_total %llu\n"
                  "# HELP korvamoss_timed_out_connections_total Connections cut at the request deadline.\n"
                  "# TYPE korvamoss_timed_out_connections_total counter\n"
                  "korvamoss_timed_out_connections_total %llu\n"
                  "# HELP korvamoss_access_log_dropped_total Log lines dropped while standard output was stuck.\n"
                  "# TYPE korvamoss_access_log_dropped_total counter\n"
                  "korvamoss_access_log_dropped_total %llu\n",
                  openConnections, static_cast<unsigned long long>(refusedConnections.load()),
                  static_cast<unsigned long long>(timedOut.load()), static_cast<unsigned long long>(droppedLogLines));
    out += line;
    return out;
}
