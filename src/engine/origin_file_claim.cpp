#include "engine/origin_file_claim.h"

#include <utility>
#include <vector>

#include "engine/list_files.h"
#include "engine/progress_texts.h"
#include "engine/run_values.h"
#include "platform/atomic_file.h"
#include "platform/file_checks.h"

namespace quarnel {

namespace {

inline constexpr Msg kAlsoBaseList = Msg("is also the message-base list");
inline constexpr Msg kAlsoExclusionFile = Msg("is also the exclusion file");
inline constexpr Msg kAlsoProfile = Msg("is also the profile");
inline constexpr Msg kAlsoBase = Msg("is also the message base {file}");

std::string UseError(Reason reason) {
    return ErrorText({FileStep::kUseOriginFile, {Quarn.OriginFileName, std::move(reason)}});
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const std::optional<platform::FileIdentity> first = platform::IdentityOfPath(a);
    const std::optional<platform::FileIdentity> second = platform::IdentityOfPath(b);
    if (first && second) return first->SameFileAs(*second);
    if (first || second) return false;
    std::string first_target;
    std::string second_target;
    return !platform::ResolveWriteTarget(a, &first_target) &&
           !platform::ResolveWriteTarget(b, &second_target) && first_target == second_target;
}

std::optional<std::string> OriginFileClaim::Take(TInfoHandle& info) {
    if (!Quarn.SettingsRefusal.empty()) return Quarn.SettingsRefusal;

    // Checked as the save will check it, before the lock file is made beside it.
    std::string target;
    bool exists = false;
    if (std::optional<FileError> error =
            platform::FindWriteTarget(Quarn.OriginFileName, &target, &exists)) {
        return UseError(error->reason);
    }
    const std::pair<const std::string*, Msg> inputs[] = {
        {&Quarn.BaseListFileName, kAlsoBaseList},
        {&Quarn.ExcludeFileName, kAlsoExclusionFile},
        {&Quarn.ProfileFileName, kAlsoProfile},
    };
    for (const auto& [name, what] : inputs) {
        if (SameFile(Quarn.OriginFileName, *name)) return UseError(what);
    }
    // A listed base that is the origin file would be rewritten by the save. The list is read
    // here once more, so that nothing (not even the lock file) is made beside such a base;
    // a list that cannot be read is the harvest worker's to report.
    std::vector<std::string> bases;
    static_cast<void>(ReadMessageBaseFiles(Quarn.BaseListFileName, &bases));
    if (const std::optional<platform::FileIdentity> origin =
            platform::IdentityOfPath(Quarn.OriginFileName)) {
        for (const std::string& base : bases) {
            const std::optional<platform::FileIdentity> identity = platform::IdentityOfPath(base);
            if (identity && identity->SameFileAs(*origin)) {
                return UseError(Reason(kAlsoBase, {{"file", base}}));
            }
        }
    }

    // A dry run writes nothing, so it needs no exclusion, and it makes no lock file either.
    if (Quarn.DryRun) return std::nullopt;

    FileError lock_error;
    switch (lock_.Take(
        platform::LockFileNameBeside(target), kHarvestLockWaitMs,
        [&info] {
            info.PUTSTR(
                Fill(Tr(progress_text::kWaitingForOriginFile), {{"file", Quarn.OriginFileName}}));
        },
        &lock_error)) {
        case platform::LockWait::kTaken:
            return std::nullopt;
        case platform::LockWait::kBusy:
            return ErrorText({FileStep::kOriginFileBusy, {Quarn.OriginFileName, {}}});
        case platform::LockWait::kStopped:
            return std::string(Tr(kRunStopped));
        case platform::LockWait::kFailed:
            break;
    }
    return UseError(Reason(platform::kLockFile, {{"file", lock_error.file}}, lock_error.reason));
}

}  // namespace quarnel
