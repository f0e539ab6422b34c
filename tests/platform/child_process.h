#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

// This test program started again as a separate process that does one thing (an action,
// see child_process.cpp) and writes its result as one line to a pipe. A fresh exec keeps
// the child free of the parent's threads, which fork() alone would not (and which the
// sanitizers do not support). The child is killed and collected when the object goes.
class ChildProcess {
public:
    // action: "create-event NAME", "open-event NAME", "hold-event NAME" (creates, reports,
    // then waits to be killed). env: extra NAME=VALUE entries that override the parent's.
    explicit ChildProcess(const std::string& action,
                          const std::vector<std::pair<std::string, std::string>>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's report, or "" when it wrote none within ten seconds.
    std::string ReadLine();
    // SIGKILL, then waits until the process is gone.
    void Kill();
    // Waits until the child ends; its wait status.
    int Wait();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace quarnel::test
