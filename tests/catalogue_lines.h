#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/catalogue.h"

namespace quarnel::test {

// The lines of the catalogue's texts that one language has and the other does not (a text
// both languages share, such as "Start" or a return code's name, belongs to neither): what
// must never reach a screen or a line of the other language. Mnemonic marks are taken out,
// as the reader sees the text; a line of placeholders alone stands for nothing.
class CatalogueLines {
public:
    explicit CatalogueLines(Language only_in);

    // The first of the lines that stands in text, as whole words, any value in place of each
    // "{name}"; "" for none. A line of one word counts only as the whole text: such words
    // stand in the other language's texts as loanwords ("Exclude Datei", "Message-Base").
    std::string FoundIn(std::string_view text) const;

    std::size_t size() const { return lines_.size(); }

private:
    struct Line {
        std::string text;
        std::vector<std::string> pieces;  // the parts between the placeholders
    };
    std::vector<Line> lines_;
};

}  // namespace quarnel::test
