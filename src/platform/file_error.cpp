/*
 * Turns a Reason into text only when it is asked for: English() gives the fixed form, In() the
 * form in a chosen language. An own reason fills its placeholders from its values, with the inner
 * reason's text added under "reason". A system reason uses the catalogue's translation when the
 * table below lists the errno value, and otherwise strerror_l in a locale found once for each
 * language. A verbatim reason is returned as it was stored. FileAndReason puts the file name in
 * front of the shown reason.
 */
#include "platform/file_error.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace quarnel::platform {

namespace {

// The system's English wording of each (glibc's), German in translations/de.po.
const SystemText kSystemTexts[] = {
    {ENOENT, Msg("No such file or directory")},
    {EACCES, Msg("Permission denied")},
    {EPERM, Msg("Operation not permitted")},
    {EISDIR, Msg("Is a directory")},
    {ENOTDIR, Msg("Not a directory")},
    {ENOSPC, Msg("No space left on device")},
    {EDQUOT, Msg("Disk quota exceeded")},
    {EFBIG, Msg("File too large")},
    {EMFILE, Msg("Too many open files")},
    {ENFILE, Msg("Too many open files in system")},
    {ELOOP, Msg("Too many levels of symbolic links")},
    {ENAMETOOLONG, Msg("File name too long")},
    {EROFS, Msg("Read-only file system")},
    {EEXIST, Msg("File exists")},
    {EBUSY, Msg("Device or resource busy")},
    {EIO, Msg("Input/output error")},
    {ETXTBSY, Msg("Text file busy")},
    {EAGAIN, Msg("Resource temporarily unavailable")},
    {ENOMEM, Msg("Cannot allocate memory")},
    {ENOBUFS, Msg("No buffer space available")},
    {EBADF, Msg("Bad file descriptor")},
    {EINVAL, Msg("Invalid argument")},
    {EINTR, Msg("Interrupted system call")},
    {ENXIO, Msg("No such device or address")},
    {ENODEV, Msg("No such device")},
    {ESTALE, Msg("Stale file handle")},
    {ENOTEMPTY, Msg("Directory not empty")},
    {EOVERFLOW, Msg("Value too large for defined data type")},
    {EPIPE, Msg("Broken pipe")},
    {ENOLCK, Msg("No locks available")},
    {EOPNOTSUPP, Msg("Operation not supported")},
    {EMLINK, Msg("Too many links")},
};

// A locale of language for the system's own texts, or 0 where none is installed. Looked for
// once; a UTF-8 one, since the texts go into UTF-8 lines.
locale_t SystemLocale(Language language) {
    // English uses the "C" locale, in which strerror_l gives the system's English wording. Each
    // static here is made once, on the first call, and the language makes that initialisation
    // thread-safe.
    if (language == Language::kEnglish) {
        static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t{});
        return english;
    }
    static const locale_t german = [] {
        // The first of these German locales that is installed is used. A machine with none of them
        // gets locale_t{}, and SystemTextIn then falls back to English.
        for (const char* name : {"de_DE.UTF-8", "de_AT.UTF-8", "de_CH.UTF-8", "de_LU.UTF-8",
                                 "de_BE.UTF-8", "de_LI.UTF-8", "de_IT.UTF-8"}) {
            if (const locale_t found = newlocale(LC_ALL_MASK, name, locale_t{})) return found;
        }
        return locale_t{};
    }();
    return german;
}

// strerror_l's text for error in language, English where that language has no locale here.
// (Where LANGUAGE names a third language first, glibc's own lookup prefers it; we do not
// second-guess that.)
std::string SystemTextIn(int error, Language language) {
    locale_t locale = SystemLocale(language);
    if (locale == locale_t{}) locale = SystemLocale(Language::kEnglish);
    // This is reached only when not even the "C" locale could be made, so only the number is
    // shown, for example "errno 2".
    if (locale == locale_t{}) return "errno " + std::to_string(error);
    return strerror_l(error, locale);
}

const Msg* CatalogueText(int error) {
    for (const SystemText& entry : kSystemTexts) {
        if (entry.error == error) return &entry.english;
    }
    return nullptr;
}

}  // namespace

Reason::Reason(Msg text) : kind_(Kind::kOwn), text_(text.id) {}

Reason::Reason(Msg text, Values values)
    : kind_(Kind::kOwn), text_(text.id), values_(std::move(values)) {}

Reason::Reason(Msg text, Values values, Reason inner)
    : kind_(Kind::kOwn),
      text_(text.id),
      values_(std::move(values)),
      inner_(std::make_shared<const Reason>(std::move(inner))) {}

Reason Reason::System(int error) {
    Reason reason;
    reason.kind_ = Kind::kSystem;
    reason.error_ = error;
    return reason;
}

Reason Reason::Verbatim(std::string text) {
    Reason reason;
    reason.kind_ = Kind::kVerbatim;
    reason.text_ = std::move(text);
    return reason;
}

std::string Reason::English() const {
    switch (kind_) {
        case Kind::kNone:
            return {};
        case Kind::kSystem:
            return SystemTextIn(error_, Language::kEnglish);
        case Kind::kVerbatim:
            return text_;
        case Kind::kOwn:
            break;
    }
    Values values = values_;
    // values is a copy, so adding the inner reason's text under "reason" leaves values_ unchanged.
    // For kLockFile, this fills {reason} after {file} came from values.
    if (inner_) values.emplace_back("reason", inner_->English());
    return Fill(text_, values);
}

std::string Reason::In(Language language) const {
    switch (kind_) {
        case Kind::kNone:
            return {};
        case Kind::kSystem:
            // For a listed errno in German, the catalogue's translation is used, so no German
            // locale is needed. English skips this step, because the system's text is the key's
            // own wording.
            if (const Msg* text = CatalogueText(error_); text && language != Language::kEnglish)
                return TrIn(language, *text);
            return SystemTextIn(error_, language);
        case Kind::kVerbatim:
            return text_;
        case Kind::kOwn:
            break;
    }
    Values values = values_;
    if (inner_) values.emplace_back("reason", inner_->In(language));
    // text_ holds the English source, which is the catalogue key. The values are filled in after
    // translation, so file names and numbers are never translated.
    return Fill(TrIn(language, Msg(text_.c_str())), values);
}

bool Reason::operator==(const Reason& other) const {
    // Every field must match. Inner reasons are compared by content rather than by pointer, so two
    // equal reasons built apart compare equal.
    if (kind_ != other.kind_ || error_ != other.error_ || text_ != other.text_ ||
        values_ != other.values_ || (inner_ == nullptr) != (other.inner_ == nullptr)) {
        return false;
    }
    return inner_ == nullptr || *inner_ == *other.inner_;
}

std::ostream& operator<<(std::ostream& out, const Reason& reason) {
    return out << reason.English();
}

FileError ErrnoError(std::string file, int error) {
    return {std::move(file), Reason::System(error)};
}

std::string FileAndReason(const FileError& error) {
    return error.file + ": " + error.reason.Shown();
}

std::span<const SystemText> SystemTexts() { return kSystemTexts; }

}  // namespace quarnel::platform
