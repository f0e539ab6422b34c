#pragma once

#include <string>

namespace quarnel::platform {

// The running user's home folder, where the per-user places (~/.config, ~/.cache) lie:
// $HOME when it is an absolute path, else the home the user database gives for the
// effective user when that is absolute; "" when there is none. A relative or empty HOME
// (a careless cron line or service file) would put those places under whatever folder the
// program was started in.
std::string HomeFolder();

}  // namespace quarnel::platform
