#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/catalogue.h"

namespace quarnel::platform {

// Why something failed, kept language-neutral until a text is shown: one of our own texts (its
// English source, the catalogue's key, with the values of its "{name}" placeholders: file names
// and numbers, never translated), an errno value, or a text from elsewhere (an exception's
// what()) that is shown as it came. An own text may hold another reason in its "{reason}" (a
// lock file's own problem).
//
// English() is the same in every language, so --json and the run's report keep it; Shown() is
// the text in the language chosen at start, built when the text that shows it is built.
class Reason {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    Reason() = default;
    // Implicit, so that a constant reason of ours is written as its catalogue entry.
    Reason(Msg text);  // NOLINT(google-explicit-constructor)
    Reason(Msg text, Values values);
    Reason(Msg text, Values values, Reason inner);
    // The system's reason for errno value error.
    static Reason System(int error);
    // A text that is no entry of ours: shown as it is, in every language.
    static Reason Verbatim(std::string text);

    bool empty() const { return kind_ == Kind::kNone; }
    // The errno value of a system reason; 0 for every other.
    int error() const { return kind_ == Kind::kSystem ? error_ : 0; }

    std::string English() const;
    std::string Shown() const { return In(CurrentLanguage()); }
    // The common errno values have their text in the catalogue (the system's English as the
    // key), so a German line needs no installed locale; any other value gives the system's
    // text in a locale of that language where one is installed, else the English one.
    std::string In(Language language) const;

    bool operator==(const Reason& other) const;

private:
    enum class Kind : std::uint8_t { kNone, kOwn, kSystem, kVerbatim };
    Kind kind_ = Kind::kNone;
    int error_ = 0;
    std::string text_;  // the English source, or the verbatim text
    Values values_;
    std::shared_ptr<const Reason> inner_;  // fills "{reason}"; shared, since it never changes
};

// For test failures and logs: the English form.
std::ostream& operator<<(std::ostream& out, const Reason& reason);

// Why a file could not be used, kept apart until a text is shown: the caller that knows
// what failed builds the one text from both parts.
struct FileError {
    std::string file;  // as the user named it
    Reason reason;
    bool operator==(const FileError&) const = default;
};

// Our own reasons, where the system has no fitting text.
inline constexpr Msg kNotRegularFile = Msg("not a regular file");
inline constexpr Msg kNoHomeFolder = Msg("no home folder is known");
// {uid}: the owner's user id.
inline constexpr Msg kOtherUsersFolder = Msg("belongs to another user ({uid})");
// A lock file's own problem: {file} the lock file, {reason} its reason.
inline constexpr Msg kLockFile = Msg("lock file {file}: {reason}");

// The system's reason for an errno value ("No such file or directory").
inline Reason SystemReason(int error) { return Reason::System(error); }
FileError ErrnoError(std::string file, int error);

// "<file>: <reason>" in the chosen language, for texts that put their own words in front.
std::string FileAndReason(const FileError& error);

// The errno values whose text the catalogue holds, each with the system's English text as
// its key: a German line then needs no German locale on the machine.
struct SystemText {
    int error;
    Msg english;
};
std::span<const SystemText> SystemTexts();

}  // namespace quarnel::platform
