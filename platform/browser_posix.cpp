// Starting the desktop's opener for an address. SDL's own call says "done"
// even when no opener exists, so the player would read "Post opened;" with
// no browser in sight: the opener is started here and its exit status read.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform_internal.h"

extern char** environ;

namespace {

// Openers still running when we stopped waiting; reaped later so none is
// left a zombie.
std::vector<pid_t> lingering;

void ReapLingering() {
    for (size_t i = 0; i < lingering.size();) {
        int status = 0;
        const pid_t done = waitpid(lingering[i], &status, WNOHANG);
        if (done == lingering[i] || (done < 0 && errno == ECHILD)) {
            lingering[i] = lingering.back();
            lingering.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace

bool LaunchBrowser(const char* url, int waitMs) {
    ReapLingering();
    if (url == nullptr || *url == '\0') return false;
    // No shell: the address is one argument, whatever it holds.
    char opener[] = "xdg-open";
    std::vector<char> address(url, url + std::strlen(url) + 1);
    char* argv[] = {opener, address.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The opener must not share the game's blocked signals or process group
    // signals meant for the game.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, opener, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;

    // xdg-open hands the address on and ends at once; a slow desktop gets a
    // bounded wait, after which the opener is taken to be on its way.
    const timespec step = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < waitMs; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        nanosleep(&step, nullptr);
    }
    lingering.push_back(pid);
    return true;
}
