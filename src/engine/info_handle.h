#pragma once

#include <string>
#include <string_view>

#include "engine/status_sink.h"
#include "platform/api_ret.h"

namespace quarnel {

// One status line. Workers call PUTSTR; the sink brings the text to the screen. The object
// does not own the sink; the sink outlives every TInfoHandle bound to it.
class TInfoHandle {
public:
    explicit TInfoHandle(StatusSink& sink) : sink_(sink) {}

    // An empty text leaves the line unchanged; longer texts are cut to 255 bytes.
    void PUTSTR(std::string_view text);
    // The last text shown through this object, cut to 255 bytes ("" before the first).
    std::string GETSTR() const;
    // The short text of a return code followed by the code, e.g. "TimeOut 640" (English in
    // German too, as in the original); "" for 0 and for codes the table does not list.
    static std::string CHECK_RC(platform::ApiRet rc);

private:
    StatusSink& sink_;
    std::string last_;  // only the owning thread calls PUTSTR and GETSTR
};

}  // namespace quarnel
