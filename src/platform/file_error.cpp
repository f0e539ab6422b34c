#include "platform/file_error.h"

#include <cstring>
#include <utility>

namespace quarnel::platform {

namespace {

// strerror_r comes in two flavours; either way the text ends up in the result.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

}  // namespace

std::string SystemReason(int error) {
    char buffer[256] = {};
    return ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

FileError ErrnoError(std::string file, int error) { return {std::move(file), SystemReason(error)}; }

std::string FileAndReason(const FileError& error) { return error.file + ": " + error.reason; }

}  // namespace quarnel::platform
