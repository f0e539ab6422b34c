#include "engine/info_handle.h"

#include <optional>
#include <string>

#include "platform/catalogue.h"

namespace quarnel {

namespace {

constexpr std::size_t kMaxText = 255;

// The names of OS/2 return codes, each followed by its number. The original
// program shows them in English in every language, and so does the German catalogue.
std::optional<Msg> BaseText(platform::ApiRet rc) {
    switch (rc) {
        case 6:
            return Msg("Wrong Handle {code}");
        case 8:
            return Msg("No Memory {code}");
        case 87:
            return Msg("Invalid Parameter {code}");
        case 95:
            return Msg("Interrupted {code}");
        case 123:
            return Msg("Invalid Name {code}");
        case 187:
            return Msg("Sem Not Found {code}");
        case 285:
            return Msg("Duplicate Name {code}");
        case 290:
            return Msg("Too Many Handles {code}");
        case 291:
            return Msg("Too Many Opens {code}");
        case 298:
            return Msg("Too Many Posts {code}");
        case 299:
            return Msg("Already Posted {code}");
        case 300:
            return Msg("Already Reset {code}");
        case 301:
            return Msg("Error Sem Busy {code}");
        case 640:
            return Msg("TimeOut {code}");
        default:
            return std::nullopt;
    }
}

}  // namespace

void TInfoHandle::PUTSTR(std::string_view text) {
    if (text.empty()) return;  // an empty text leaves the line as it was
    last_.assign(text.substr(0, kMaxText));
    sink_.Show(last_);
}

std::string TInfoHandle::GETSTR() const { return last_; }

std::string TInfoHandle::CHECK_RC(platform::ApiRet rc) {
    const std::optional<Msg> base = BaseText(rc);
    if (!base) return {};
    return Fill(Tr(*base), {{"code", std::to_string(rc)}});
}

}  // namespace quarnel
