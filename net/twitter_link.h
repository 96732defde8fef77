// The second half of the Twitter account link: the launcher has left a
// request token in oauth.cfg and a verifier in vkp17.cfg; the game trades them
// for the access token once, stores it, and asks the player to restart.
#pragma once

// What the link knows during this run. Zero-terminated texts, zero at start.
struct TwitterLinkState {
    char verifier[64];
    char consumerKey[256];
    char consumerSecret[256];
    char accessToken[256];
    char accessTokenSecret[256];
};

extern TwitterLinkState twitterLink;

// Runs the exchange when oauth.cfg holds the pending form. True when the
// credentials were stored and the player was told to restart (the caller then
// ends the game); false when start-up should simply go on: the link was
// already complete, is not configured, its data is missing, or the exchange
// failed (each of the last three is explained in a message box).
bool SetUpTwitterLink(const char* verifier);
