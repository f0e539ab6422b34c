#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/semaphores.h"

namespace quarnel {

// The texts about another harvest of this user that holds the run's semaphore names. Each
// names the other run's process and origin file where its lock file tells them (the holder
// note of a harvest is its origin file), and comes whole in three forms: both known, the
// process alone, neither.

// The run does not start: %1 process, %2 origin file, %3 the create's return code.
// "Another harvest of this user is running (process %1, origin file %2); this run does not
// start (Sem Create Return code = %3)"
inline constexpr char kOtherHarvestRuns[] =
    "Ein anderer Quarn Vorgang dieses Benutzers läuft bereits (Prozess %1, Origin Datei %2), "
    "dieser Lauf beginnt nicht (Sem Create Return code = %3)";
// "Another harvest of this user is running (process %1); this run does not start (Sem Create
// Return code = %2)"
inline constexpr char kOtherHarvestRunsProcess[] =
    "Ein anderer Quarn Vorgang dieses Benutzers läuft bereits (Prozess %1), dieser Lauf "
    "beginnt nicht (Sem Create Return code = %2)";
// "Another harvest of this user is running; this run does not start (Sem Create Return code
// = %1)"
inline constexpr char kOtherHarvestRunsUnknown[] =
    "Ein anderer Quarn Vorgang dieses Benutzers läuft bereits, dieser Lauf beginnt nicht (Sem "
    "Create Return code = %1)";

// The run waits for the other one to end (--wait): %1 process, %2 origin file.
// "Waiting for the other harvest of this user to end (process %1, origin file %2)"
inline constexpr char kWaitingForOtherHarvest[] =
    "Warte auf das Ende des anderen Quarn Vorgangs dieses Benutzers (Prozess %1, Origin Datei "
    "%2)";
// "Waiting for the other harvest of this user to end (process %1)"
inline constexpr char kWaitingForOtherHarvestProcess[] =
    "Warte auf das Ende des anderen Quarn Vorgangs dieses Benutzers (Prozess %1)";
// "Waiting for the other harvest of this user to end"
inline constexpr char kWaitingForOtherHarvestUnknown[] =
    "Warte auf das Ende des anderen Quarn Vorgangs dieses Benutzers";

// The wait ran out: %1 process, %2 origin file, %3 seconds waited.
// "The other harvest of this user (process %1, origin file %2) was still running after %3
// s; this run does not start"
inline constexpr char kOtherHarvestOutlasted[] =
    "Der andere Quarn Vorgang dieses Benutzers (Prozess %1, Origin Datei %2) lief nach %3 s "
    "noch, dieser Lauf beginnt nicht";
// "The other harvest of this user (process %1) was still running after %2 s; this run does
// not start"
inline constexpr char kOtherHarvestOutlastedProcess[] =
    "Der andere Quarn Vorgang dieses Benutzers (Prozess %1) lief nach %2 s noch, dieser Lauf "
    "beginnt nicht";
// "The other harvest of this user was still running after %1 s; this run does not start"
inline constexpr char kOtherHarvestOutlastedUnknown[] =
    "Der andere Quarn Vorgang dieses Benutzers lief nach %1 s noch, dieser Lauf beginnt nicht";

enum class OtherHarvestStep {
    kRefused,    // number: the create's return code
    kWaiting,    // number unused
    kOutlasted,  // number: the seconds waited
};

// The text of step for the holder of the run's names as platform::SemaphoreHolderOf tells
// it (nullopt: unknown).
std::string OtherHarvestText(OtherHarvestStep step,
                             const std::optional<platform::SemaphoreHolder>& holder,
                             std::uint64_t number = 0);

}  // namespace quarnel
