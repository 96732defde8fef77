/*
 * Keeps request and replay counters and renders them, with process figures, in the Prometheus text
 * format. Record is called for each answered request and bumps relaxed atomics in one series
 * chosen by route and status slot. Render reads those counters, takes the gauges it does not own
 * from a ScrapeFigures the caller fills, and appends RenderProcessMetrics. Counters are read one
 * at a time without a lock, so a scrape during traffic may show a count and its buckets from
 * slightly different moments. kStartTime is fixed during static initialisation and reported as the
 * process start time.
 */
#include "server/metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

// Taken when the server's code is loaded, before main.
const double kStartTime = double(std::time(nullptr));

}  // namespace

// Gives the label for each outcome. Render casts every index below kReplayOutcomeCount to
// ReplayOutcome, and any value matching no case here comes out as "other".
const char* ReplayOutcomeLabel(ReplayOutcome outcome) {
    switch (outcome) {
        case ReplayOutcome::Verified: return "verified";
        case ReplayOutcome::Malformed: return "malformed";
        case ReplayOutcome::Tampered: return "tampered";
        case ReplayOutcome::Unregistered: return "unregistered";
        case ReplayOutcome::TooLarge: return "too_large";
        case ReplayOutcome::RateLimited: return "rate_limited";
        case ReplayOutcome::Unavailable: return "unavailable";
        case ReplayOutcome::Unranked: return "unranked";
        case ReplayOutcome::BadTicket: return "bad_ticket";
        case ReplayOutcome::TicketReused: return "ticket_reused";
        case ReplayOutcome::InhumanPresses: return "inhuman_presses";
        case ReplayOutcome::NameTaken: return "name_taken";
        case ReplayOutcome::Busy: return "busy";
        case ReplayOutcome::TicketVoided: return "ticket_voided";
        case ReplayOutcome::OverBudget: return "over_budget";
        case ReplayOutcome::NoScore: return "no_score";
        case ReplayOutcome::Failed: return "failed";
        case ReplayOutcome::NotCommitted: return "not_committed";
    }
    return "other";
}

// A linear search of kStatuses. Any status not listed shares the last slot, kStatusSlots - 1.
int CMetrics::StatusSlot(int status) {
    for (int i = 0; i < int(kStatuses.size()); ++i) {
        if (kStatuses[size_t(i)] == status) return i;
    }
    return kStatusSlots - 1;
}

// Adds the request to its series: one to count, the time in whole microseconds to microseconds,
// and one to the first bucket whose bound is at least seconds. A 0.25 s request adds 250000
// microseconds. A time above every bound increments no bucket and appears only in the +Inf line,
// which Render takes from count.
void CMetrics::Record(RouteId route, int status, double seconds) {
    Series& s = series[size_t(route)][size_t(StatusSlot(status))];
    s.count.fetch_add(1, std::memory_order_relaxed);
    s.microseconds.fetch_add(uint64_t(seconds * 1e6), std::memory_order_relaxed);
    for (size_t b = 0; b < kBuckets.size(); ++b) {
        if (seconds <= kBuckets[b]) {
            // Buckets are stored per range, not cumulatively. Render sums them, so only one bucket
            // is touched here.
            s.buckets[b].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
}

// Builds the whole exposition as one string. Request series are emitted only once they have been
// seen, while the connection, replay, verification and database figures always appear.
std::string CMetrics::Render(const ScrapeFigures& figures) const {
    std::string out;
    char line[4096];
    out += "# HELP korvamoss_requests_total Requests answered, by route and status.\n";
    out += "# TYPE korvamoss_requests_total counter\n";
    // A slot past the listed statuses is the catch-all and is labelled "other".
    auto statusText = [](int slot) {
        return slot < int(kStatuses.size()) ? std::to_string(kStatuses[size_t(slot)]) : std::string("other");
    };
    for (int r = 0; r < kRouteCount; ++r) {
        for (int st = 0; st < kStatusSlots; ++st) {
            uint64_t count = series[size_t(r)][size_t(st)].count.load(std::memory_order_relaxed);
            // A route and status pair never recorded is left out entirely.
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
                // The running sum turns the per-range counts into the cumulative "le" form. Stored
                // counts 3, 1, 0 print as 3, 4, 4.
                cumulative += s.buckets[b].load(std::memory_order_relaxed);
                std::snprintf(line, sizeof line, "korvamoss_request_duration_seconds_bucket{%s,le=\"%g\"} %llu\n",
                              labels.c_str(), kBuckets[b], static_cast<unsigned long long>(cumulative));
                out += line;
            }
            // +Inf equals count, because every request was counted once even when slower than
            // every bound. The sum is printed in seconds from the stored microseconds.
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
    // Open connections and dropped log lines come from the caller's figures, and the refused and
    // timed-out totals from this object's own atomics.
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
                  figures.openConnections, static_cast<unsigned long long>(refusedConnections.load()),
                  static_cast<unsigned long long>(timedOut.load()),
                  static_cast<unsigned long long>(figures.droppedLogLines));
    out += line;

    out += "# HELP korvamoss_replays_total replay.cgi requests by what became of them.\n";
    out += "# TYPE korvamoss_replays_total counter\n";
    // Every outcome is printed, zeros included, unlike the request series.
    for (int o = 0; o < kReplayOutcomeCount; ++o) {
        std::snprintf(line, sizeof line, "korvamoss_replays_total{outcome=\"%s\"} %llu\n",
                      ReplayOutcomeLabel(ReplayOutcome(o)),
                      static_cast<unsigned long long>(replays[size_t(o)].load(std::memory_order_relaxed)));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP korvamoss_name_bindings_total Names bound to a player's key by a verified game.\n"
                  "# TYPE korvamoss_name_bindings_total counter\n"
                  "korvamoss_name_bindings_total %llu\n",
                  static_cast<unsigned long long>(nameBindings.load(std::memory_order_relaxed)));
    out += line;
    std::snprintf(line, sizeof line,
                  "# HELP korvamoss_daily_tickets_total Daily tickets dealt by daily.cgi.\n"
                  "# TYPE korvamoss_daily_tickets_total counter\n"
                  "korvamoss_daily_tickets_total %llu\n"
                  "# HELP korvamoss_daily_games_verified_total Daily games verified and entered in their day's list.\n"
                  "# TYPE korvamoss_daily_games_verified_total counter\n"
                  "korvamoss_daily_games_verified_total %llu\n"
                  "# HELP korvamoss_replays_served_total Kept replays handed out by watch.cgi (200 or 304).\n"
                  "# TYPE korvamoss_replays_served_total counter\n"
                  "korvamoss_replays_served_total %llu\n",
                  static_cast<unsigned long long>(dailyTickets.load(std::memory_order_relaxed)),
                  static_cast<unsigned long long>(dailyGames.load(std::memory_order_relaxed)),
                  static_cast<unsigned long long>(replaysServed.load(std::memory_order_relaxed)));
    out += line;
    // The verification gauges, the database state and the pool figures all come from the caller.
    // Only the CPU total is this object's own, held in microseconds and printed in seconds.
    std::snprintf(line, sizeof line,
                  "# HELP korvamoss_verification_cpu_seconds_total CPU time spent re-playing replays.\n"
                  "# TYPE korvamoss_verification_cpu_seconds_total counter\n"
                  "korvamoss_verification_cpu_seconds_total %.6f\n"
                  "# HELP korvamoss_verifications_running Replays being re-played now (on the verification workers).\n"
                  "# TYPE korvamoss_verifications_running gauge\n"
                  "korvamoss_verifications_running %d\n"
                  "# HELP korvamoss_verification_queue_depth Replays waiting for a verification worker.\n"
                  "# TYPE korvamoss_verification_queue_depth gauge\n"
                  "korvamoss_verification_queue_depth %d\n"
                  "# HELP korvamoss_verification_workers Verification workers.\n"
                  "# TYPE korvamoss_verification_workers gauge\n"
                  "korvamoss_verification_workers %d\n"
                  "# HELP korvamoss_verifications_total Replays re-played.\n"
                  "# TYPE korvamoss_verifications_total counter\n"
                  "korvamoss_verifications_total %llu\n"
                  "# HELP korvamoss_database_up Whether a database connection is up (1) or not (0).\n"
                  "# TYPE korvamoss_database_up gauge\n"
                  "korvamoss_database_up %d\n"
                  "# HELP korvamoss_db_pool_connections Database connections the server may hold.\n"
                  "# TYPE korvamoss_db_pool_connections gauge\n"
                  "korvamoss_db_pool_connections %d\n"
                  "# HELP korvamoss_db_pool_connections_up Database connections connected now.\n"
                  "# TYPE korvamoss_db_pool_connections_up gauge\n"
                  "korvamoss_db_pool_connections_up %d\n"
                  "# HELP korvamoss_db_pool_waits_total Database calls that found every connection busy.\n"
                  "# TYPE korvamoss_db_pool_waits_total counter\n"
                  "korvamoss_db_pool_waits_total %llu\n"
                  "# HELP korvamoss_db_pool_wait_seconds_total Time those calls spent waiting for a connection.\n"
                  "# TYPE korvamoss_db_pool_wait_seconds_total counter\n"
                  "korvamoss_db_pool_wait_seconds_total %.6f\n",
                  double(verificationCpuMicros.load(std::memory_order_relaxed)) / 1e6, figures.verificationsRunning,
                  figures.verificationQueue, figures.verificationWorkers,
                  static_cast<unsigned long long>(figures.verifications),
                  figures.databaseUp ? 1 : 0, figures.pool.size, figures.pool.up,
                  static_cast<unsigned long long>(figures.pool.waits), figures.pool.waitSeconds);
    out += line;
    out += RenderProcessMetrics();
    return out;
}

// Reads process figures fresh on each scrape. CPU time is user plus system time from getrusage.
// Memory comes from the first two fields of /proc/self/statm, which are counts of pages,
// multiplied by the page size. The descriptor limit reported is the soft limit.
std::string RenderProcessMetrics() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    long pages = 0, residentPages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        // If the file cannot be read, both counts stay 0 and memory is reported as 0 bytes.
        statm >> pages >> residentPages;
    }
    long pageSize = sysconf(_SC_PAGESIZE);
    int openFds = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            // Skips "." and "..": every other entry in /proc/self/fd is one open descriptor.
            if (entry->d_name[0] != '.') ++openFds;
        }
        closedir(fds);
        // opendir holds a descriptor of its own while listing, and that one is subtracted.
        --openFds;  // the listing's own descriptor
    }
    rlimit files{};
    // If getrlimit fails, files stays zeroed and process_max_fds reads 0.
    getrlimit(RLIMIT_NOFILE, &files);
    char text[1536];
    std::snprintf(text, sizeof text,
                  "# HELP process_cpu_seconds_total Total user and system CPU time spent in seconds.\n"
                  "# TYPE process_cpu_seconds_total counter\n"
                  "process_cpu_seconds_total %.3f\n"
                  "# HELP process_resident_memory_bytes Resident memory size in bytes.\n"
                  "# TYPE process_resident_memory_bytes gauge\n"
                  "process_resident_memory_bytes %lld\n"
                  "# HELP process_virtual_memory_bytes Virtual memory size in bytes.\n"
                  "# TYPE process_virtual_memory_bytes gauge\n"
                  "process_virtual_memory_bytes %lld\n"
                  "# HELP process_open_fds Number of open file descriptors.\n"
                  "# TYPE process_open_fds gauge\n"
                  "process_open_fds %d\n"
                  "# HELP process_max_fds Maximum number of open file descriptors.\n"
                  "# TYPE process_max_fds gauge\n"
                  "process_max_fds %llu\n"
                  "# HELP process_start_time_seconds Start time of the process since unix epoch in seconds.\n"
                  "# TYPE process_start_time_seconds gauge\n"
                  "process_start_time_seconds %.0f\n",
                  cpu, static_cast<long long>(residentPages) * pageSize, static_cast<long long>(pages) * pageSize,
                  openFds, static_cast<unsigned long long>(files.rlim_cur), kStartTime);
    return text;
}
