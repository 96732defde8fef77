// The browser build of the game, served from one folder at
// /product/qz41/play/ (korvamoss-server --web-root DIR).
//
// The folder is read once, at start: only the regular files directly in it,
// with plain names, are ever served, so no request can reach anything else.
// Each file is kept with its gzip form when that is smaller. A new build is
// served after a restart.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "server/service.h"

class CWebRoot {
public:
    static constexpr const char* kPrefix = "/product/qz41/play";

    // False with a reason when the folder cannot be read or has no index.html.
    bool Load(const std::string& folder, std::string& error);
    bool Loaded() const { return !files.empty(); }

    // The path is the game's: kPrefix itself or below it.
    static bool Covers(std::string_view path);
    // GET or HEAD of a covered path. acceptEncoding is the request's
    // Accept-Encoding header (may be null).
    HttpReply Serve(std::string_view path, const char* acceptEncoding) const;

    // Seconds a client may take to receive a reply of this many bytes, on
    // top of the request deadline: the game is megabytes, the deadline is
    // sized for small answers.
    static int SendSeconds(size_t bytes);

    // The MIME type for a file name, and whether the name carries its
    // content's hash (NAME.HEX.EXT with at least 8 hex digits).
    static std::string TypeOf(std::string_view name);
    static bool IsContentNamed(std::string_view name);
    // Whether an Accept-Encoding header accepts gzip (q=0 refuses it).
    static bool AcceptsGzip(const char* acceptEncoding);

private:
    struct File {
        std::string plain;
        std::string gzip;  // empty when it would not be smaller
        std::string type;
        bool immutable = false;
    };
    std::map<std::string, File, std::less<>> files;
};

// data in a gzip wrapper (zlib, best compression); empty when it failed.
std::string Gzip(const std::string& data);
