#include <string>
#include <vector>

#include "headless/command_line.h"
#include "headless/run_command.h"
#include "platform/atomic_file.h"
#include "platform/catalogue.h"
#include "platform/standard_descriptors.h"
#if defined(QUARNEL_WITH_QT)
#include "ui/app.h"
#elif defined(QUARNEL_WINDOW_PROGRAM)
#include "headless/window_program.h"
#endif

int main(int argc, char** argv) {
    quarnel::platform::ReserveStandardDescriptors();
    // Once, before any thread: every text of this process is in this language.
    quarnel::UseLanguage(quarnel::LanguageFromEnvironment());
    // A file-size limit (ulimit -f) makes a write fail with "File too large" instead of ending
    // the process, in every mode: the harvest, the list commands and the window's dialog.
    quarnel::platform::IgnoreFileSizeSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const quarnel::CommandLine line = quarnel::ParseCommandLine(args);
    if (line.command == quarnel::Command::kWindow && line.error.empty()) {
#if defined(QUARNEL_WITH_QT)
        // Without a profile the window says so and leads to the setup dialog.
        return quarnel::RunWindow(argc, argv, line.profile);
#elif defined(QUARNEL_WINDOW_PROGRAM)
        return quarnel::StartWindowProgram(argc, argv, line.profile_given, QUARNEL_WINDOW_PROGRAM);
#endif
    }
    return quarnel::RunCommand(line, QUARNEL_VERSION);
}
