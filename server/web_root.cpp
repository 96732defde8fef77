#include "server/web_root.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstring>

namespace {

// Names a build writes: letters, digits, '.', '-', '_', not hidden.
bool PlainName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

bool ReadRegularFile(int folder, const char* name, std::string& out) {
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The game's files are a few megabytes; anything far larger is not one.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 64 * 1024 * 1024;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (ok && got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n <= 0) ok = false;
            else got += size_t(n);
        }
    }
    close(fd);
    return ok;
}

}  // namespace

std::string Gzip(const std::string& data) {
    z_stream z{};
    // 15 + 16: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

namespace {

std::string_view Extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

bool CWebRoot::Load(const std::string& folder, std::string& error) {
    files.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = "cannot read " + folder + ": " + std::strerror(errno);
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!PlainName(name)) continue;
        File file;
        if (!ReadRegularFile(dirfd(dir), name.c_str(), file.plain)) continue;
        file.type = TypeOf(name);
        file.immutable = IsContentNamed(name);
        std::string packed = Gzip(file.plain);
        // Worth a Content-Encoding only when it saves something real.
        if (!packed.empty() && packed.size() + packed.size() / 32 < file.plain.size()) file.gzip = std::move(packed);
        files.emplace(name, std::move(file));
    }
    closedir(dir);
    if (files.find("index.html") == files.end()) {
        files.clear();
        error = folder + " has no index.html (build it with scripts/web)";
        return false;
    }
    return true;
}

bool CWebRoot::Covers(std::string_view path) {
    const std::string_view prefix = kPrefix;
    return path.substr(0, prefix.size()) == prefix && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

HttpReply CWebRoot::Serve(std::string_view path, const char* acceptEncoding) const {
    const std::string_view prefix = kPrefix;
    if (path.size() == prefix.size()) {
        // The page's relative addresses need the folder's own slash.
        HttpReply reply = PlainReply(301, "moved");
        reply.headers.emplace_back("Location", std::string(prefix) + "/");
        return reply;
    }
    std::string_view name = path.substr(prefix.size() + 1);
    if (name.empty()) name = "index.html";
    const auto found = files.find(name);
    if (found == files.end()) return PlainReply(404, "not found");
    const File& file = found->second;
    HttpReply reply;
    reply.contentType = file.type;
    const bool packed = !file.gzip.empty() && AcceptsGzip(acceptEncoding);
    // Sent from the loaded file itself: a thousand readers of the game cost
    // its bytes once, not once each.
    const std::string& content = packed ? file.gzip : file.plain;
    reply.sharedData = content.data();
    reply.sharedSize = content.size();
    if (packed) reply.headers.emplace_back("Content-Encoding", "gzip");
    if (!file.gzip.empty()) reply.headers.emplace_back("Vary", "Accept-Encoding");
    // Content-named files never change; the page that names them must
    // always be asked for again.
    reply.headers.emplace_back("Cache-Control", file.immutable ? "public, max-age=31536000, immutable" : "no-cache");
    return reply;
}

int CWebRoot::SendSeconds(size_t bytes) {
    // As if the slowest client we still serve received 32 KiB a second, and
    // never more than a minute: a stalled reader holds its connection (and
    // its place among its address's few) for a bounded time whatever the
    // file's size.
    return int(std::min<size_t>(bytes / (32 * 1024), 60));
}

std::string CWebRoot::TypeOf(std::string_view name) {
    const std::string_view ext = Extension(name);
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "js") return "text/javascript; charset=utf-8";
    // Browsers compile a module while it streams in only when it says it is one.
    if (ext == "wasm") return "application/wasm";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "png") return "image/png";
    if (ext == "ico") return "image/x-icon";
    if (ext == "json") return "application/json";
    return "application/octet-stream";
}

bool CWebRoot::IsContentNamed(std::string_view name) {
    const size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0) return false;
    const size_t before = name.rfind('.', last - 1);
    if (before == std::string_view::npos) return false;
    const std::string_view hash = name.substr(before + 1, last - before - 1);
    if (hash.size() < 8) return false;
    for (char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool CWebRoot::AcceptsGzip(const char* acceptEncoding) {
    if (!acceptEncoding) return false;
    std::string_view rest = acceptEncoding;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const size_t semi = item.find(';');
        std::string_view coding = item.substr(0, semi);
        while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
        std::string lower;
        for (char c : coding) lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "gzip" && lower != "*") continue;
        if (semi == std::string_view::npos) return true;
        // "q=0", "q=0.0", "q=0.000" refuse it; any other weight accepts it.
        std::string_view params = item.substr(semi + 1);
        const size_t q = params.find("q=");
        if (q == std::string_view::npos) return true;
        std::string_view weight = params.substr(q + 2);
        bool zero = !weight.empty() && weight[0] == '0';
        for (size_t i = 1; zero && i < weight.size() && weight[i] != ' ' && weight[i] != ';'; ++i)
            zero = weight[i] == '.' || weight[i] == '0';
        return !zero;
    }
    return false;
}
