/*
 * Lets a test run this same test binary as a child process that performs one action and writes its
 * result as one line on standard output. ChildAction builds ChildOptions whose arguments are
 * SelfPath() and whose environment adds the action variable after the caller's entries. In the
 * child, a static initializer reads that variable before main() runs, dispatches on the verb and
 * leaves through _exit(0), so the tests never start there. A verb it does not know writes nothing
 * and exits 0.
 */
#include "child_actions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/file_checks.h"
#include "platform/file_lock.h"
#include "platform/semaphores.h"

namespace quarnel::test {
namespace {

// Must match the name the dispatcher below reads; ChildAction is the only place that sets it.
constexpr char kActionVar[] = "QUARNEL_TEST_CHILD_ACTION";

// Writes straight to the descriptor rather than through stdio, because the child leaves through
// _exit, which would drop any buffered stdio output.
void ReportLine(const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, line.data(), line.size());
}

void Report(platform::ApiRet rc) { ReportLine(std::to_string(rc)); }

// "rw" or "ro": how this process holds path open ("none" when it does not).
std::string AccessOf(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error code, a missing /proc or unreadable link yields "none" instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // The link target must equal path exactly, so a relative or non-normalized path never
        // matches.
        if (fs::read_symlink(entry.path(), ec) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        while (info >> key) {
            if (key != "flags:") continue;
            int flags = 0;
            // fdinfo prints the open flags in octal; any access mode other than O_RDWR, write-only
            // included, is reported as "ro".
            info >> std::oct >> flags;
            return (flags & O_ACCMODE) == O_RDWR ? "rw" : "ro";
        }
    }
    return "none";
}

// take-lock: "taken rw" / "taken ro" (how the lock file is open), "busy" or "failed REASON".
std::string TakeLock(const std::string& path) {
    platform::LockFile lock;
    platform::FileError error;
    // The lock object is still alive when AccessOf runs, so the lock file's descriptor is still
    // open to inspect.
    switch (lock.Take(path, 0, {}, &error)) {
        case platform::LockWait::kTaken:
            return "taken " + AccessOf(path);
        case platform::LockWait::kBusy:
        case platform::LockWait::kStopped:
            return "busy";
        case platform::LockWait::kFailed:
            break;
    }
    return "failed " + error.reason;
}

// Runs before main() in a child started with ChildAction and never returns there.
[[noreturn]] void RunChildAction(std::string_view action) {
    // The name is everything after the first blank, blanks included; with no blank it is empty.
    const std::size_t blank = action.find(' ');
    const std::string_view verb = action.substr(0, blank);
    const std::string_view name = blank == std::string_view::npos ? "" : action.substr(blank + 1);
    platform::HEV event = 0;
    if (verb == "create-event") {
        Report(platform::DosCreateEventSem(name, &event, 0, false));
    } else if (verb == "open-event") {
        Report(platform::DosOpenEventSem(name, &event));
    } else if (verb == "take-lock") {
        ReportLine(TakeLock(std::string(name)));
    } else if (verb == "resolve-write-target") {
        std::string target;
        const auto error = platform::ResolveWriteTarget(std::string(name), &target);
        ReportLine(error ? "refused " + error->file + ": " + error->reason : "-> " + target);
    } else if (verb == "holder-of") {
        // A create opens the lock-file folder, as the run's create does before it asks; a
        // name that was free is given up again.
        if (platform::DosCreateEventSem(name, &event, 0, false) == platform::kNoError) {
            static_cast<void>(platform::DosCloseEventSem(event));
        }
        const std::optional<platform::SemaphoreHolder> holder = platform::SemaphoreHolderOf(name);
        ReportLine(holder ? std::to_string(holder->pid) + " " + holder->note : "none");
    } else if (verb == "hold-event") {
        Report(platform::DosCreateEventSem(name, &event, 0, false));
        for (;;) pause();
    }
    // Skips static destructors and atexit handlers, so the child does nothing beyond the action.
    _exit(0);
}

// Runs during static initialization in every run of the binary; without the variable it does
// nothing and the tests proceed.
[[maybe_unused]] const bool kChildDispatched = [] {
    if (const char* action = std::getenv(kActionVar)) RunChildAction(action);
    return false;
}();

}  // namespace

ChildOptions ChildAction(const std::string& action,
                         std::vector<std::pair<std::string, std::string>> env) {
    ChildOptions options;
    options.args = {SelfPath()};
    options.env = std::move(env);
    options.env.emplace_back(kActionVar, action);
    return options;
}

}  // namespace quarnel::test
