#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/catalogue.h"
#include "platform/semaphores.h"

namespace quarnel {

// The texts about another harvest of this user that holds the run's semaphore names. Each
// names the other run's process and origin file where its lock file tells them (the holder
// note of a harvest is its origin file), and comes whole in three forms: both known, the
// process alone, neither.

// The run does not start: {pid} process, {file} origin file, {code} the create's return code.
inline constexpr Msg kOtherHarvestRuns =
    Msg("Another harvest of this user is running (process {pid}, origin file {file}), this run "
        "does not start (Sem Create Return code = {code})");
inline constexpr Msg kOtherHarvestRunsProcess =
    Msg("Another harvest of this user is running (process {pid}), this run does not start (Sem "
        "Create Return code = {code})");
inline constexpr Msg kOtherHarvestRunsUnknown =
    Msg("Another harvest of this user is running, this run does not start (Sem Create Return "
        "code = {code})");

// The run waits for the other one to end (--wait).
inline constexpr Msg kWaitingForOtherHarvest =
    Msg("Waiting for the end of the other harvest of this user (process {pid}, origin file "
        "{file})");
inline constexpr Msg kWaitingForOtherHarvestProcess =
    Msg("Waiting for the end of the other harvest of this user (process {pid})");
inline constexpr Msg kWaitingForOtherHarvestUnknown =
    Msg("Waiting for the end of the other harvest of this user");

// The wait ran out: {seconds} waited.
inline constexpr Msg kOtherHarvestOutlasted =
    Msg("The other harvest of this user (process {pid}, origin file {file}) was still running "
        "after {seconds} s, this run does not start");
inline constexpr Msg kOtherHarvestOutlastedProcess =
    Msg("The other harvest of this user (process {pid}) was still running after {seconds} s, "
        "this run does not start");
inline constexpr Msg kOtherHarvestOutlastedUnknown =
    Msg("The other harvest of this user was still running after {seconds} s, this run does not "
        "start");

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
