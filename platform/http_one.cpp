// One request is a batch of one, on every system: the system's part is
// HttpFetchAll (http.cpp over libcurl, http_web.cpp over the page's fetch).
#include "platform/http.h"

int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity) {
    return HttpFetch(url, options, out, capacity, nullptr);
}

int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity, long* status) {
    HttpRequest request{url, out, capacity, 0};
    HttpFetchAll(&request, 1, options);
    if (status) *status = request.status;
    return request.kept;
}
