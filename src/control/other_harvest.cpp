/*
 * Picks one of the texts about another harvest holding the run's semaphore names: the step chooses
 * a set of three forms, and what is known of the holder chooses one of them. No holder gives the
 * number alone, a holder without a note gives process and number, and otherwise process, note and
 * number.
 */
#include "control/other_harvest.h"

#include "engine/file_errors.h"

namespace quarnel {

std::string OtherHarvestText(OtherHarvestStep step,
                             const std::optional<platform::SemaphoreHolder>& holder,
                             std::uint64_t number) {
    struct Forms {
        const char* both;
        const char* process;
        const char* unknown;
    };
    const Forms forms =
        step == OtherHarvestStep::kRefused
            ? Forms{kOtherHarvestRuns, kOtherHarvestRunsProcess, kOtherHarvestRunsUnknown}
        : step == OtherHarvestStep::kWaiting
            ? Forms{kWaitingForOtherHarvest, kWaitingForOtherHarvestProcess,
                    kWaitingForOtherHarvestUnknown}
            : Forms{kOtherHarvestOutlasted, kOtherHarvestOutlastedProcess,
                    kOtherHarvestOutlastedUnknown};
    const std::string n = std::to_string(number);
    // The number always fills the last placeholder, so its index moves with the form.
    if (!holder) return FillIn(forms.unknown, {n});
    const std::string pid = std::to_string(holder->pid);
    if (holder->note.empty()) return FillIn(forms.process, {pid, n});
    return FillIn(forms.both, {pid, holder->note, n});
}

}  // namespace quarnel
