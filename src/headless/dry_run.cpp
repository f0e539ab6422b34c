/*
 * Lists the lines a dry run would add to and remove from the origin file, and counts them. A
 * ChangeSink receives the changes from the run report's comparison, converts each text from code
 * page 437 to UTF-8, and writes it with a mark.
 */
#include "headless/dry_run.h"

#include <string_view>

#include "engine/cp437.h"

namespace quarnel {

namespace {

class DryRunLines : public ChangeSink {
public:
    explicit DryRunLines(Output* out) : out_(out) {}
    void Added(std::string_view text) override {
        ++counts_.added;
        Put("+ ", text);
    }
    void Removed(const RemovedLineView& line) override {
        if (line.repeated) {
            // The head is printed once, just before the first merged line. Merged lines count as
            // repeated, not removed.
            if (counts_.repeated++ == 0 && out_ != nullptr) {
                out_->Put(std::string(kDryRunMergedHead) + "\n");
            }
        } else {
            ++counts_.removed;
        }
        Put("- ", line.text);
    }
    RunChanges Counts() const { return counts_; }

private:
    void Put(std::string_view mark, std::string_view text) {
        if (out_ == nullptr) return;
        out_->Put(mark);
        out_->Put(Cp437ToUtf8(text));
        out_->Put("\n");
    }

    Output* out_;
    RunChanges counts_;
};

}  // namespace

RunChanges PutDryRunChanges(const StringList& texts, const std::string& origin_file, Output* out) {
    DryRunLines lines(out);
    // When the origin file cannot be compared, every new text is reported as added.
    if (!TellRunChanges(texts, origin_file, {}, lines)) {
        for (const std::string_view text : texts) lines.Added(text);
    }
    return lines.Counts();
}

}  // namespace quarnel
