#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/distinct_texts.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/thread_annotations.h"

namespace quarnel {

// The listed message bases of a run read by several threads at once, for a run without a
// pause after each batch (QuarnDelay 0). Each reader takes the next file nobody has taken and
// reads it into texts of that file's own (DistinctTexts); the largest files go first, the
// others in list order, so that no reader is left with a large file at the end. The harvest
// worker takes the files' texts as they are finished and adds them ranked by their place in
// the list, so what it collects is what one thread reading the files one after the other
// collects, byte for byte: of equal texts the first in list order stays, with its letter
// case.
//
// Progress, as the run values have it (written under the resource mutex): BytesRead grows
// by every batch of every reader; CurrentFile and FilePercent show the earliest listed file
// not finished yet. The second status line shows the texts of that file's reader, and every
// other text of any reader (a wait for a writer's lock, a failure), which then stands until
// that reader goes on.
//
// Descriptors: a reader whose open fails for want of one (EMFILE, ENFILE, a low open-file
// limit) waits until another reader has closed its file and tries again; only when no other
// reader holds a file is the failure the file's, as it would be when reading in turn.
//
// Made, used and released by the harvest worker's thread (the run values hold it while it
// lives). The readers run at the workers' priority level. Releasing the pool ends the
// readers at their next batch and waits for them.
class ReadPool {
public:
    ReadPool(std::vector<std::string> names, std::size_t readers, int priority_level);
    ~ReadPool();
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    // Waits until a file not taken yet has been read and hands it over: *index is its place
    // in the list, *texts its texts, *existed whether it was there to be read. The files come
    // in the order they are finished. False once every file has been taken, or when the
    // calling thread is asked to end first. What ended a file's reader (out of memory) is
    // thrown here, on the calling thread, as it would have been when reading in turn.
    bool TakeNext(std::size_t* index, DistinctTexts* texts, bool* existed) QUARNEL_EXCLUDES(mu_);

    // How many readers run. 0 when the system gave no thread at all: the pool then reads
    // nothing, and the files are to be read another way.
    std::size_t Readers() const { return readers_.size(); }

    // How many readers for a run: one per processor this process may run on, fewer when
    // limit is above 0 and smaller; never more than there are files, at least one. Fewer,
    // too, when the open-file limit leaves too few descriptors: each reader holds one file,
    // and kDescriptorsKept stay free beside them (the origin-file reader needs one).
    static std::size_t ReaderCount(std::int32_t limit, std::size_t files);
    static constexpr std::size_t kDescriptorsKept = 2;

private:
    struct File;
    class Progress;
    class Line;

    void ReaderLoop(std::size_t reader);
    // Around the read of one file that is there: the reader may hold a descriptor from
    // BeginFile (which returns the count of closes so far) until EndFile.
    std::uint64_t BeginFile() QUARNEL_EXCLUDES(mu_);
    void EndFile() QUARNEL_EXCLUDES(mu_);
    // After an open that lacked a descriptor: waits until another reader has closed a file
    // since *closed_seen (true; *closed_seen is then brought up to date), or until no other
    // reader holds one (false: waiting would not help).
    bool WaitForDescriptor(std::uint64_t* closed_seen) QUARNEL_EXCLUDES(mu_);
    void Finished(std::size_t index, bool existed, std::exception_ptr error) QUARNEL_EXCLUDES(mu_);
    // The second status line for a reader reading file: its routine texts only while that
    // file is the earliest unfinished one.
    void Show(std::size_t reader, std::size_t file, const std::string& text)
        QUARNEL_EXCLUDES(line_mu_);

    const std::vector<std::string> names_;
    std::vector<std::unique_ptr<File>> files_;  // one per name; fixed after construction
    std::vector<std::size_t> order_;            // the files in the order readers take them
    std::atomic<std::size_t> next_{0};          // in order_: the next file nobody has taken
    // The earliest file not finished; changes under the resource mutex, read without it.
    std::atomic<std::size_t> front_{0};

    struct FileState {
        bool finished = false;
        bool existed = false;      // when finished: the file was there to be read
        std::exception_ptr error;  // when finished: what ended its reader (out of memory)
    };

    platform::Mutex mu_;
    std::vector<FileState> states_ QUARNEL_GUARDED_BY(mu_);  // one per name
    std::vector<std::size_t> done_ QUARNEL_GUARDED_BY(mu_);  // finished, in that order
    std::size_t taken_ QUARNEL_GUARDED_BY(mu_) = 0;          // of done_, handed over
    platform::CondVar file_finished_;                        // with mu_
    // Readers between BeginFile and EndFile that do not wait for a descriptor: those that may
    // hold an open file.
    std::size_t holding_ QUARNEL_GUARDED_BY(mu_) = 0;
    std::uint64_t closed_ QUARNEL_GUARDED_BY(mu_) = 0;  // EndFile calls so far
    platform::CondVar descriptor_freed_;                // with mu_: holding_ or closed_ changed

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    platform::Mutex line_mu_;  // one text at a time to the second status line
    // The reader that showed a text that is not routine, while it stands; kNone. Changed
    // under line_mu_, read without it to pass over routine texts quickly.
    std::atomic<std::size_t> standing_{kNone};

    std::vector<std::unique_ptr<platform::Thread>> readers_;
};

}  // namespace quarnel
