// Arbitrary bytes as a message-base list file: one entry per line, empty lines included,
// nothing trimmed; reading replaces what the list held.
#include <cstdint>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "engine/list_files.h"
#include "fuzz_support.h"
#include "reference.h"

namespace quarnel {
namespace {
fuzz::InputFile* input = nullptr;
}  // namespace
}  // namespace quarnel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::Setup();
    quarnel::input = new quarnel::fuzz::InputFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string_view bytes = fuzz::AsText(data, size);
    input->Set(bytes);
    std::vector<std::string> names = {"left over"};
    fuzz::Check(!ReadMessageBaseList(input->path(), &names),
                "ReadMessageBaseList failed on a file");
    fuzz::Check(names == reference::Lines(bytes), "entries differ from the lines of the file");
    for (const std::string& name : names) {
        fuzz::Check(name.size() <= 255, "an entry is longer than 255 bytes");
        fuzz::Check(name.find_first_of("\r\n\x1a") == std::string::npos,
                    "an entry holds a line end");
    }

    // Written back, the list reads as it was.
    static const std::string written = fuzz::ScratchDir() + "/ORIGL.CFG";
    fuzz::Check(!WriteMessageBaseList(written, names), "WriteMessageBaseList failed");
    std::vector<std::string> again;
    fuzz::Check(!ReadMessageBaseList(written, &again), "cannot read a written list");
    fuzz::Check(again == names, "a written list reads back otherwise");
    return 0;
}
