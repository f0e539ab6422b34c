#include "control/other_harvest.h"

#include "platform/catalogue.h"

namespace quarnel {

std::string OtherHarvestText(OtherHarvestStep step,
                             const std::optional<platform::SemaphoreHolder>& holder,
                             std::uint64_t number) {
    struct Forms {
        Msg both;
        Msg process;
        Msg unknown;
        const char* number;  // the name of number's placeholder
    };
    const Forms forms =
        step == OtherHarvestStep::kRefused
            ? Forms{kOtherHarvestRuns, kOtherHarvestRunsProcess, kOtherHarvestRunsUnknown, "code"}
        : step == OtherHarvestStep::kWaiting
            ? Forms{kWaitingForOtherHarvest, kWaitingForOtherHarvestProcess,
                    kWaitingForOtherHarvestUnknown, "seconds"}
            : Forms{kOtherHarvestOutlasted, kOtherHarvestOutlastedProcess,
                    kOtherHarvestOutlastedUnknown, "seconds"};
    const std::string n = std::to_string(number);
    if (!holder) return Fill(Tr(forms.unknown), {{forms.number, n}});
    const std::string pid = std::to_string(holder->pid);
    if (holder->note.empty()) return Fill(Tr(forms.process), {{"pid", pid}, {forms.number, n}});
    return Fill(Tr(forms.both), {{"pid", pid}, {"file", holder->note}, {forms.number, n}});
}

}  // namespace quarnel
