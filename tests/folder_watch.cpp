/*
 * Collects inotify notices for the tests. The constructor opens a non-blocking instance. Add
 * registers a folder and keeps its watch descriptor, so each notice can be mapped back to the
 * index Add returned. Read waits with ppoll, then drains every pending notice into events_, and
 * Clear drains and discards.
 */
#include "folder_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::test {

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) ADD_FAILURE() << "inotify_init1: " << std::strerror(errno);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

int FolderWatch::Add(const std::filesystem::path& dir, std::uint32_t mask) {
    const int wd = inotify_add_watch(fd_, dir.c_str(), mask);
    if (wd < 0) ADD_FAILURE() << "inotify_add_watch " << dir << ": " << std::strerror(errno);
    // The descriptor is kept even when the watch failed, so indices still match the order of Add
    // calls.
    watches_.push_back(wd);
    return static_cast<int>(watches_.size()) - 1;
}

bool FolderWatch::Read(std::chrono::microseconds timeout) {
    if (fd_ < 0) return false;
    // Splits the microseconds: 1500000 becomes 1 s and 500000000 ns.
    const timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<long>(timeout.count() % 1000000) * 1000};
    pollfd p{fd_, POLLIN, 0};
    if (ppoll(&p, 1, &wait, nullptr) <= 0) return false;
    alignas(inotify_event) char buffer[65536];
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        // On the non-blocking descriptor, an empty queue ends the loop.
        if (n <= 0) break;
        const auto seen = Clock::now();
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            // Records are packed with names of varying length, so each header is copied out rather
            // than read in place.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + static_cast<ssize_t>(sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) ADD_FAILURE() << "inotify queue overflow";
            if (event.len == 0 || name[0] == '\0') continue;
            int folder = -1;
            for (std::size_t i = 0; i < watches_.size(); ++i) {
                if (watches_[i] == event.wd) folder = static_cast<int>(i);
            }
            events_.push_back({folder, name, event.mask, seen});
            any = true;
        }
    }
    return any;
}

void FolderWatch::Clear() {
    while (Read(std::chrono::microseconds(0))) {
    }
    events_.clear();
}

}  // namespace quarnel::test
