#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/line_reader.h"

namespace quarnel::scan_test {

// Bytes from memory, at most chunk bytes per read; optionally a read error once fail_after
// bytes have been handed out.
class ChunkedSource : public ByteSource {
public:
    static constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

    // Error() gives the reason alone, as a file's does: the reader knows which file it is.
    ChunkedSource(std::string bytes, std::size_t chunk, std::size_t fail_after = kNoFailure)
        : bytes_(std::move(bytes)), chunk_(chunk), fail_after_(fail_after) {}

    std::int64_t Read(char* buffer, std::size_t n) override {
        ++reads_;
        if (closed_) return Fail("Bad file descriptor");
        if (offset_ >= fail_after_) return Fail("Input/output error");
        std::size_t take = std::min({n, chunk_, bytes_.size() - offset_});
        if (fail_after_ != kNoFailure) take = std::min(take, fail_after_ - offset_);
        std::memcpy(buffer, bytes_.data() + offset_, take);
        offset_ += take;
        return static_cast<std::int64_t>(take);
    }
    std::string Error() const override { return error_; }
    void Close() override { closed_ = true; }

    bool closed() const { return closed_; }
    std::size_t reads() const { return reads_; }

private:
    std::int64_t Fail(const char* reason) {
        error_ = reason;
        return -1;
    }

    std::string bytes_;
    std::size_t chunk_;
    std::size_t fail_after_;
    std::size_t offset_ = 0;
    std::size_t reads_ = 0;
    bool closed_ = false;
    std::string error_;
};

}  // namespace quarnel::scan_test
