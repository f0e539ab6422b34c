#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "headless/headless.h"
#ifdef QUARNEL_WITH_QT
#include "ui/app.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quarnel [--profile FILE]             open the main window\n"
    "       quarnel --harvest [--profile FILE]   harvest without a window\n"
    "\n"
    "Harvests the origin lines of the listed message bases into one sorted origin file.\n"
    "\n"
    "Options:\n"
    "  --harvest        run one harvest without a window and exit; the status lines go to\n"
    "                   standard error, the count of new origins to standard output\n"
    "  --profile FILE   settings profile to use instead of quarnel.INI beside the program\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the origin file was written, 1 when it was not, 2 for bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
    bool harvest = false;
    std::string profile;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("quarnel %s\n", QUARNEL_VERSION);
            return 0;
        }
        if (arg == "--harvest") {
            harvest = true;
        } else if (arg == "--profile" && i + 1 < argc) {
            profile = argv[++i];
        } else if (arg.starts_with("--profile=")) {
            profile = std::string(arg.substr(std::strlen("--profile=")));
        } else {
            std::fprintf(stderr, "quarnel: unknown argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (harvest) return quarnel::RunHeadlessHarvest(profile);
#ifdef QUARNEL_WITH_QT
    return quarnel::RunWindow(argc, argv, profile);
#else
    std::fputs("quarnel: this build has no window; use --harvest\n", stderr);
    return 2;
#endif
}
