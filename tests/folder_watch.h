#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::test {

// The kernel's notices (inotify) of what happens to the files in some folders, in the order
// it happened: which file was created, renamed away, deleted or closed after reading. Tests
// use it to see a run's phases from outside, at the moment they begin, without a hook in
// the program: the origin file closed after reading, the new origin file created beside it,
// that file renamed over the old one.
class FolderWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        int folder;        // index from Add()
        std::string name;  // the file's name in that folder
        std::uint32_t mask;
        Clock::time_point seen;  // when this process read the notice
    };

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches dir for the IN_* events in mask; returns the folder's index.
    int Add(const std::filesystem::path& dir, std::uint32_t mask);
    // Takes the notices the kernel holds, waiting up to timeout for the first one; false when
    // none came. Notices about the folders themselves (no name) are left out.
    bool Read(std::chrono::microseconds timeout);
    // Forgets what was read, after taking every notice still waiting.
    void Clear();
    const std::vector<Event>& events() const { return events_; }

private:
    int fd_ = -1;
    std::vector<int> watches_;
    std::vector<Event> events_;
};

}  // namespace quarnel::test
