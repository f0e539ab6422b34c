/*
 * Uses $HOME when it is absolute, else the effective user's passwd home when that is absolute,
 * else an empty string.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quarnel::platform {

std::string HomeFolder() {
    const auto absolute = [](const char* value) { return value != nullptr && value[0] == '/'; };
    const char* home = std::getenv("HOME");
    if (!absolute(home)) {
        const passwd* entry = getpwuid(geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return absolute(home) ? home : std::string();
}

}  // namespace quarnel::platform
