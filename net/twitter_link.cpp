#include "net/twitter_link.h"

TwitterLinkState twitterLink;
