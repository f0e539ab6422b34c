#pragma once

#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace quarnel::test {

// This test program started again as a separate process that does one thing and writes its
// result as one line on standard output. A fresh exec keeps the child free of the parent's
// threads and semaphores. action: "create-event NAME", "open-event NAME", "hold-event NAME"
// (creates, reports, then waits to be killed), "holder-of NAME" (platform::SemaphoreHolderOf
// after a create: "PID NOTE" or "none"), "resolve-write-target PATH" ("-> TARGET" or
// "refused FILE: REASON"), "take-lock PATH" (platform::LockFile: "taken rw" or "taken ro" as
// the lock file is open, "busy" or "failed REASON"). env: NAME, VALUE entries that override
// the parent's.
ChildOptions ChildAction(const std::string& action,
                         std::vector<std::pair<std::string, std::string>> env = {});

}  // namespace quarnel::test
