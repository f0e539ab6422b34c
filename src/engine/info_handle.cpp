#include "engine/info_handle.h"

#include <string>

namespace quarnel {

namespace {

constexpr std::size_t kMaxText = 255;

const char* BaseText(platform::ApiRet rc) {
    switch (rc) {
        case 6:
            return "Wrong Handle ";
        case 8:
            return "No Memory ";
        case 87:
            return "Invalid Parameter ";
        case 95:
            return "Interrupted ";
        case 123:
            return "Invalid Name ";
        case 187:
            return "Sem Not Found ";
        case 285:
            return "Duplicate Name ";
        case 290:
            return "Too Many Handles ";
        case 291:
            return "Too Many Opens ";
        case 298:
            return "Too Many Posts ";
        case 299:
            return "Already Posted ";
        case 300:
            return "Already Reset ";
        case 301:
            return "Error Sem Busy ";
        case 640:
            return "TimeOut ";
        default:
            return nullptr;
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
    const char* base = BaseText(rc);
    if (base == nullptr) return {};
    return std::string(base) + std::to_string(rc);
}

}  // namespace quarnel
