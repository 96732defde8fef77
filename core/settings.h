// Optional settings read from config.txt next to Name and the volumes. Each
// keeps its default when config.txt does not define it.
#pragma once

#include <string>

struct Settings {
    // Base address of the ranking server, without a trailing slash. Empty
    // (the default): no server, the game plays unranked and asks nobody.
    std::string rankingServer;
    // For an https ranking server whose certificate comes from the
    // operator's own authority: its CA file (PEM). Empty: the system's CAs.
    std::string rankingServerCaFile;
    // Base address of the Twitter API used by the account link.
    std::string twitterApiServer = "https://api.twitter.com";
    // The consumer credentials of the account link; empty means "not configured".
    std::string twitterConsumerKey;
    std::string twitterConsumerSecret;
    // The 640x480 picture is shown at this integer multiple (1-4) for
    // high-density screens; the game keeps its 640x480 coordinates.
    int windowScale = 1;
};

extern Settings settings;
