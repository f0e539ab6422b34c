#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/file_errors.h"
#include "engine/info_handle.h"
#include "platform/file_lock.h"

namespace quarnel {

// How long a harvest waits for another harvest of the same origin file before it gives up.
inline constexpr std::uint32_t kHarvestLockWaitMs = 3000;

// One origin file, one harvest. The coordinator takes the claim before the workers start
// and releases it after they have ended, so it is held from before the origin file is
// loaded until after it is replaced (or the run has decided not to): a second harvest of
// the same file, whatever its semaphore folder, user or start, cannot load or write it
// meanwhile.
//
// The claim is an exclusive flock on the file "." + name + ".quarnel.lock" beside the
// origin file's real target (links followed by the rule of platform::ResolveWriteTarget).
// The lock file is created when missing and stays; the kernel drops the lock when the
// process dies, so a killed run leaves nothing stale.
class OriginFileClaim {
public:
    // Checks the run's names and the origin file, then takes the lock, waiting up to
    // kHarvestLockWaitMs while another harvest holds it (progress_text::kWaitingForOriginFile
    // on info). Returns the reason for refusing the run, or nullopt with the claim
    // held. Refused: a settings name the start command found unusable (Quarn.SettingsRefusal); an
    // origin file that is not a regular file, or lies behind a link another user planted in a
    // world-writable sticky folder; an origin file that is the same file as the message-base
    // list, a listed message base, the exclusion file or the profile; a lock file that cannot
    // be used; another
    // harvest that keeps the lock (kOriginFileBusy); a forced end while waiting. A dry run
    // is checked the same way but takes no lock (and so makes no lock file).
    std::optional<std::string> Take(TInfoHandle& info);
    void Release() { lock_.Release(); }

private:
    platform::LockFile lock_;
};

// True when a and b name the same file: the same device and inode when both exist, else the
// same path once links are resolved.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quarnel
