#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exclusion_matcher.h"
#include "engine/file_errors.h"

namespace quarnel {

// A byte of code page 437 as a search that ignores letter case compares it: A-Z as a-z, and
// each upper-case letter of the code page that has its lower-case partner there (Ç Ü É Ä Å
// Æ Ö Ñ Σ Φ) as that partner. Every other byte stays as it is.
unsigned char FoldForSearch(unsigned char byte);
std::string FoldedForSearch(std::string_view bytes);

// The texts of an origin file, held to be searched as a person searches them: a million
// origins take their bytes twice (as stored and folded) plus 8 bytes each, and a search goes
// over all of them in one pass. The origins view and `quarnel origins list` both search
// here, so they find the same texts. Not thread-safe; one user at a time.
class OriginTexts {
public:
    // Reads every line of the file by the line reader's rules (the lines as stored; nothing
    // is merged or sorted). A missing file gives no texts and no error. On an error the texts
    // are those before it.
    std::optional<FileError> Load(const std::string& path);
    void Assign(const std::vector<std::string>& texts);

    std::size_t Count() const { return starts_.size() - 1; }
    std::string_view operator[](std::size_t index) const {
        return std::string_view(raw_).substr(starts_[index],
                                             starts_[index + 1] - starts_[index] - 1);
    }
    // The folded form of the text at index (FoldedForSearch).
    std::string_view Folded(std::size_t index) const {
        return std::string_view(folded_).substr(starts_[index],
                                                starts_[index + 1] - starts_[index] - 1);
    }

    // The indices, ascending, of the texts that hold needle (code page 437 bytes, letter
    // case aside as FoldForSearch has it; an empty needle is in every text).
    std::vector<std::uint32_t> Containing(std::string_view needle) const;
    // For each text, 1 when it is one of texts (byte for byte), else 0.
    std::vector<char> MarkEqual(const std::vector<std::string>& texts) const;
    // For each text, 1 when an entry of matcher removes it, as a harvest would, else 0.
    std::vector<char> MarkExcluded(const ExclusionMatcher& matcher) const;

private:
    std::vector<std::uint32_t> Search(const std::string& haystack, std::string_view needle) const;
    void Add(std::string_view text);

    // Every text followed by a line feed, which no text holds: as stored, and folded.
    std::string raw_;
    std::string folded_;
    std::vector<std::size_t> starts_{0};  // text i is [starts_[i], starts_[i + 1] - 1)
};

}  // namespace quarnel
