#include "headless/output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"

namespace quarnel {

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR && g_late_stop_signal == 0) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void Output::Put(std::string_view text) {
    if (error_ != 0) return;
    buffer_ += text;
    if (buffer_.size() >= kBufferSize) Flush();
}

std::string Output::Flush() {
    if (error_ == 0 && !buffer_.empty()) error_ = WriteAll(fd_, buffer_);
    buffer_.clear();
    return error_ == 0 ? std::string() : platform::Reason::System(error_).Shown();
}

void Complain(std::string_view message) {
    std::string line = "quarnel: ";
    line += message;
    line += '\n';
    static_cast<void>(WriteAll(STDERR_FILENO, line));
}

int PrintAndFlush(std::string_view text) {
    Output out(STDOUT_FILENO);
    out.Put(text);
    if (const std::string error = out.Flush(); !error.empty()) {
        Complain(Fill(Tr(kCannotWriteOutput), {{"reason", error}}));
        return 1;
    }
    return 0;
}

}  // namespace quarnel
