#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/info_handle.h"
#include "engine/string_list.h"
#include "platform/file_checks.h"

namespace quarnel {

// The process-wide values of a harvest run. The file names, the priority and the pauses
// are written by the start command only while no run exists (the start of the coordinator
// thread orders them before every reader). The progress values are read by the window
// thread without the run mutex, so each is written and read as a whole: numbers as
// atomics, the current file name through a small lock of its own.

// A text that one thread publishes and others copy whole; never half-written.
class PublishedText {
public:
    void Set(std::string text) {
        std::lock_guard lock(mu_);
        text_ = std::move(text);
    }
    std::string Get() const {
        std::lock_guard lock(mu_);
        return text_;
    }

private:
    mutable std::mutex mu_;
    std::string text_;  // guarded by mu_
};

// Holds the one origin list of a run. The coordinator creates the empty slot; the
// origin-file reader puts the list into it and is its only user until it posts the event;
// then the harvest worker is, until it returns; then the coordinator releases both.
struct OriginListSlot {
    std::unique_ptr<StringList> list;
};

inline constexpr std::string_view kReadOriginsEventName = "\\SEM32\\QUARNEL-READ_ORIGINS";
inline constexpr std::string_view kResourceMutexName = "\\SEM32\\QUARNEL-RESOURCE_HANDLE";

// Copied from the settings at every start.
inline std::string OriginFileName = "ORIGIN.TXT";
inline std::string BaseListFileName = "ORIGL.CFG";
inline std::string ExcludeFileName;
inline std::int32_t PriorityValue = 0;
inline std::int32_t MainDelay = 0;   // ms
inline std::int32_t ReadDelay = 0;   // ms
inline std::int32_t QuarnDelay = 0;  // ms
inline std::int32_t EventDelay = 0;  // ms
// The profile the settings came from: no run writes its origin file over it.
inline std::string ProfileFileName;
// Why the settings copied at the start cannot be used (a name the start command refused), or
// empty; the coordinator then refuses the run with this text.
inline std::string SettingsRefusal;

inline constexpr std::uint32_t MutexTimeout = 60000;  // ms

// Progress. BytesTotal and BytesRead are 64-bit so message bases of 2 GiB and more still
// give a right progress.
inline PublishedText CurrentFile;                  // under ResourceMutex, upper case
inline std::atomic<std::int64_t> BytesTotal{1};    // written once per run
inline std::atomic<std::int64_t> BytesRead{0};     // under ResourceMutex
inline std::atomic<std::uint8_t> FilePercent{0};   // under ResourceMutex
inline std::atomic<std::uint8_t> TotalPercent{0};  // coordinator, held to 0..100
inline std::atomic<std::int32_t> KBPerSec{0};      // coordinator

// Status lines of a run: created by the coordinator before the workers start; the harvest
// worker releases 2 and then 1 as its last acts, the reader releases 3.
inline std::unique_ptr<TInfoHandle> InfoHandle1;
inline std::unique_ptr<TInfoHandle> InfoHandle2;
inline std::unique_ptr<TInfoHandle> InfoHandle3;

inline std::unique_ptr<OriginListSlot> OriginList;

// The origin-file reader's end: set as its last act, before it releases its status line.
// The harvest worker's wait ends when the event is posted, or when the reader has finished
// without posting (its origin file could not be read), so no run waits forever.
inline std::atomic<bool> ReaderFinished{false};
inline std::atomic<bool> ReaderPosted{false};

// The origin file as the reader loaded (or created) it: the harvest worker replaces it only
// while it is still this file, unchanged. Written by the reader before it posts, read by the
// harvest worker after the post (ordered by ReaderPosted).
inline std::optional<platform::FileIdentity> LoadedOriginFile;

// The outcome of the last run, for the headless command's exit status. Written by the
// harvest worker before it returns; read after the coordinator has ended.
struct RunOutcome {
    bool origin_file_written = false;
    std::int32_t new_origins = 0;
    std::string error;  // why the origin file was not written; empty on success
};
inline RunOutcome LastRunOutcome;

}  // namespace quarnel
