// Arbitrary bytes as a message base: ReadMsgBase (the block scan, the batches, the address
// cut) must give exactly what the line-read rule and the origin rules give line by line,
// through the file and through a source that hands out short reads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "engine/info_handle.h"
#include "engine/origin_extraction.h"
#include "engine/run_values.h"
#include "fuzz_support.h"
#include "platform/semaphores.h"
#include "reference.h"

namespace quarnel {
namespace {

void CheckRead(std::string_view bytes, const StringList& list, std::int64_t read_before,
               const std::vector<std::string>& expected) {
    for (const std::string& text : list.Items()) {
        fuzz::Check(!text.empty(), "an origin text is empty");
        fuzz::Check(text.size() <= 69, "an origin text is longer than 69 bytes");
    }
    fuzz::Check(list.Items() == expected, "origins differ from the line-by-line reference");
    const std::uint8_t percent = Quarn.FilePercent.load();
    fuzz::Check(percent <= 100, "FilePercent above 100");
    fuzz::Check(percent == (bytes.empty() ? 0 : 100), "FilePercent at the end is not 100 (0)");
    fuzz::Check(Quarn.BytesRead.load() - read_before == static_cast<std::int64_t>(bytes.size()),
                "BytesRead did not grow by the file size");
}

NullSink sink;
fuzz::InputFile* input = nullptr;

}  // namespace
}  // namespace quarnel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace quarnel;
    fuzz::Setup();
    input = new fuzz::InputFile();
    Quarn.InfoHandle2 = std::make_unique<TInfoHandle>(sink);
    Quarn.QuarnDelay = 0;
    static platform::HMTX mutex = 0;
    fuzz::Check(platform::DosCreateMutexSem(kResourceMutexName, &mutex, 0, false) == 0,
                "cannot create the resource mutex");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    std::string_view bytes = fuzz::AsText(data, size);
    // One input in sixteen is repeated past the size of one read (256 KiB): libFuzzer grows
    // its inputs slowly, and the scan's buffer must move on with lines across its ends.
    std::string enlarged;
    if (size > 0 && data[0] % 16 == 0) {
        enlarged = fuzz::Repeated(bytes, (std::size_t{256} << 10) + 4096 + size);
        bytes = enlarged;
    }
    const std::vector<std::string> expected = reference::OriginTexts(bytes);

    // The address cut alone, on the input as one text.
    std::string text(bytes.substr(0, 80));
    const std::string cut = reference::CutAddress(text);
    CutOriginAddress(text);
    fuzz::Check(text == cut, "CutOriginAddress differs from the reference");

    input->Set(bytes);
    StringList list;
    std::int64_t before = Quarn.BytesRead.load();
    ReadMsgBase(input->path(), list);
    CheckRead(bytes, list, before, expected);

    // The same bytes handed out a few at a time: the block scan must not depend on where
    // the reads end.
    const std::size_t chunk = size == 0 ? 1 : 1 + (data[size - 1] % 97) * (data[0] % 3 + 1);
    scan_test::ChunkedSource source(std::string(bytes), chunk);
    StringList list2;
    before = Quarn.BytesRead.load();
    ReadOpenMsgBase("memory", source, static_cast<std::int64_t>(bytes.size()), list2);
    CheckRead(bytes, list2, before, expected);
    return 0;
}
