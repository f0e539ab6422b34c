// Arbitrary bytes as an origin file: loading gives the lines of the line-read rule, and the
// sorted bulk merge gives what adding the texts one by one gives, sorted in the origin
// order with no two equal.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "chunked_source.h"
#include "engine/line_reader.h"
#include "engine/string_list.h"
#include "fuzz_support.h"
#include "reference.h"

namespace quarnel {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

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
    std::string_view bytes = fuzz::AsText(data, size);
    // One input in sixteen is repeated past the line reader's block of 64 KiB.
    std::string enlarged;
    if (size > 0 && data[0] % 16 == 0) {
        enlarged = fuzz::Repeated(bytes, (std::size_t{64} << 10) + 1024 + size);
        bytes = enlarged;
    }
    const std::vector<std::string> lines = reference::Lines(bytes);
    input->Set(bytes);

    std::vector<std::string> read;
    fuzz::Check(!ReadAllLines(input->path(), &read), "ReadAllLines failed on a file");
    fuzz::Check(read == lines, "ReadAllLines differs from the line-read rule");

    // Loading appends to what is there.
    StringList plain;
    plain.Add("first");
    fuzz::Check(plain.LoadFromFile(input->path()).empty(), "LoadFromFile failed on a file");
    fuzz::Check(plain.Count() == lines.size() + 1 && plain[0] == "first",
                "LoadFromFile did not append");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        fuzz::Check(plain[i + 1] == lines[i], "LoadFromFile changed a line");
    }

    for (std::size_t i = 1; i < lines.size() && i < 64; ++i) {
        fuzz::Check(Sign(CompareOrigin(lines[i - 1], lines[i])) ==
                        Sign(reference::Compare(lines[i - 1], lines[i])),
                    "CompareOrigin differs from the origin order");
    }

    // The sorted merge in two steps (a stored file, then new texts) against one by one
    // (quadratic: the first 1024 lines).
    const std::vector<std::string> texts(
        lines.begin(),
        lines.begin() + static_cast<long>(std::min<std::size_t>(lines.size(), 1024)));
    for (const auto duplicates :
         {StringList::Duplicates::kIgnore, StringList::Duplicates::kAccept}) {
        StringList bulk;
        bulk.SetDuplicates(duplicates);
        bulk.SetSorted(true);
        StringList single;
        single.SetDuplicates(duplicates);
        single.SetSorted(true);
        const std::size_t half = texts.size() / 2;
        std::vector<std::string> first(texts.begin(), texts.begin() + static_cast<long>(half));
        std::vector<std::string> second(texts.begin() + static_cast<long>(half), texts.end());
        std::size_t added = bulk.AddAll(std::move(first));
        added += bulk.AddAll(std::move(second));
        std::size_t added_single = 0;
        for (const std::string& text : texts) added_single += single.Add(text) ? 1 : 0;
        fuzz::Check(bulk.Items() == single.Items(), "AddAll differs from adding one by one");
        fuzz::Check(added == added_single, "AddAll counted other additions");
        for (std::size_t i = 1; i < bulk.Count(); ++i) {
            const int order = reference::Compare(bulk[i - 1], bulk[i]);
            fuzz::Check(order < 0 || (order == 0 && duplicates == StringList::Duplicates::kAccept),
                        "sorted list out of order or holding two equal texts");
        }
    }
    return 0;
}
