#include "engine/read_pool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/info_handle.h"
#include "engine/origin_extraction.h"
#include "engine/run_values.h"
#include "platform/file_checks.h"
#include "platform/semaphores.h"

namespace quarnel {

namespace {

constexpr std::size_t kReaderStack = 65536;
// How long TakeNext waits at a time before it looks whether its thread is to end.
constexpr std::chrono::milliseconds kStopLook{10};

bool FileExists(const std::string& name) {
    if (name.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// The order in which readers take the files: those larger than half a reader's share first,
// the largest first, then the others in list order, so that the last file a reader takes
// is a small one.
std::vector<std::size_t> ClaimOrder(const std::vector<std::string>& names, std::size_t readers) {
    std::vector<std::uintmax_t> sizes(names.size(), 0);
    std::uintmax_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = names[i].empty() ? 0 : std::filesystem::file_size(names[i], ec);
        sizes[i] = ec ? 0 : size;
        total += sizes[i];
    }
    std::vector<std::size_t> large;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < names.size(); ++i) {
        (sizes[i] * 2 * readers > total ? large : order).push_back(i);
    }
    std::stable_sort(large.begin(), large.end(),
                     [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    order.insert(order.begin(), large.begin(), large.end());
    return order;
}

std::size_t ProcessorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
}

}  // namespace

// One listed file. Its reader alone writes texts, opened, position and size until the file
// is finished; the harvest worker takes texts after it has seen the file finished (under
// the pool's mutex). position and size are read by other readers when the file becomes the
// earliest unfinished one.
struct ReadPool::File {
    DistinctTexts texts;
    std::atomic<bool> opened{false};
    std::atomic<std::int64_t> position{0};
    std::atomic<std::int64_t> size{0};
};

// The progress of one file, published as the run values have it.
class ReadPool::Progress : public MsgBaseProgress {
public:
    Progress(ReadPool& pool, std::size_t index) : pool_(pool), index_(index) {}

    void BeginFile() { closed_seen_ = pool_.BeginFile(); }
    bool DescriptorFreed() override { return pool_.WaitForDescriptor(&closed_seen_); }

    void Opened(const std::string& file_name) override {
        pool_.files_[index_]->opened.store(true);
        if (pool_.front_.load() == index_) Quarn.CurrentFile.Set(CurrentFileText(file_name));
    }
    // Publishes when the mutex is free at once, else with a later batch: eight readers that
    // each waited for it after every batch would spend their time taking turns.
    void BatchRead(TInfoHandle& info, platform::HMTX mutex, std::int64_t position,
                   std::int64_t size, std::int64_t batch_bytes) override {
        File& file = *pool_.files_[index_];
        file.position.store(position);
        file.size.store(size);
        pending_ += batch_bytes;
        const platform::ApiRet rc =
            platform::DosRequestMutexSem(mutex, platform::kSemImmediateReturn);
        if (rc == platform::kErrorTimeout) return;  // taken by someone else: next time
        // Otherwise as after every batch in turn: a failed request is shown and the values
        // are written all the same.
        info.PUTSTR(TInfoHandle::CHECK_RC(rc));
        Publish();
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(mutex)));
    }

    // Under the resource mutex: the bytes not published yet, and the file's percentage while
    // it is the earliest unfinished one.
    void Publish() {
        Quarn.BytesRead.fetch_add(std::exchange(pending_, 0));
        if (pool_.front_.load() == index_) {
            const File& file = *pool_.files_[index_];
            Quarn.FilePercent.store(FilePercentOf(file.position.load(), file.size.load()));
        }
    }

private:
    ReadPool& pool_;
    const std::size_t index_;
    std::int64_t pending_ = 0;       // bytes read and not yet added to BytesRead
    std::uint64_t closed_seen_ = 0;  // the pool's closes when the open was last tried
};

// A reader's second status line.
class ReadPool::Line : public StatusSink {
public:
    Line(ReadPool& pool, std::size_t reader) : pool_(pool), reader_(reader) {}
    void Show(std::string text) override { pool_.Show(reader_, index, text); }
    std::size_t index = 0;  // the file being read; only the reader's thread uses it

private:
    ReadPool& pool_;
    const std::size_t reader_;
};

ReadPool::ReadPool(std::vector<std::string> names, std::size_t readers, int priority_level)
    : names_(std::move(names)) {
    files_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) files_.push_back(std::make_unique<File>());
    order_ = ClaimOrder(names_, std::max<std::size_t>(readers, 1));
    {
        platform::MutexLock lock(&mu_);
        states_.resize(names_.size());
    }
    // Once the system gives no more threads, the readers started so far read every file.
    for (std::size_t i = 0; i < std::max<std::size_t>(readers, 1); ++i) {
        auto reader = std::make_unique<platform::Thread>([this, i] { ReaderLoop(i); }, kReaderStack,
                                                         priority_level);
        if (!reader->Start()) break;
        readers_.push_back(std::move(reader));
    }
}

ReadPool::~ReadPool() {
    // A reader still at work ends at its next batch; the files' texts go with the pool.
    for (const auto& reader : readers_) reader->Kill();
}

std::size_t ReadPool::ReaderCount(std::int32_t limit, std::size_t files) {
    // More readers than processors read no faster; each costs a thread, a stack and buffers.
    const std::size_t processors = ProcessorsToRunOn();
    std::size_t wanted =
        limit > 0 ? std::min(static_cast<std::size_t>(limit), processors) : processors;
    wanted = std::min(wanted, files);
    const std::size_t descriptors = platform::FreeDescriptors(wanted + kDescriptorsKept);
    wanted = std::min(wanted, descriptors > kDescriptorsKept ? descriptors - kDescriptorsKept : 1);
    return std::max<std::size_t>(wanted, 1);
}

void ReadPool::ReaderLoop(std::size_t reader) {
    Line line(*this, reader);
    TInfoHandle info(line);
    platform::HMTX mutex = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenMutexSem(kResourceMutexName, &mutex)));
    while (!platform::StopRequested()) {
        const std::size_t next = next_.fetch_add(1);
        if (next >= order_.size()) break;
        const std::size_t index = order_[next];
        line.index = index;
        const bool existed = FileExists(names_[index]);
        Progress progress(*this, index);
        std::exception_ptr error;
        if (existed) progress.BeginFile();
        try {
            if (existed) ReadMsgBase(names_[index], files_[index]->texts, info, progress);
        } catch (...) {
            // Handed to the harvest worker with the file, which ends the run as it would
            // have in turn; the pool is then released, and with it the other readers.
            error = std::current_exception();
        }
        if (existed) EndFile();
        // A file cut short by a forced end is never handed on.
        if (platform::StopRequested()) break;

        const platform::ApiRet rc = platform::DosRequestMutexSem(mutex, MutexTimeout);
        info.PUTSTR(TInfoHandle::CHECK_RC(rc));
        progress.Publish();
        Finished(index, existed, error);
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosReleaseMutexSem(mutex)));
    }
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseMutexSem(mutex)));
}

std::uint64_t ReadPool::BeginFile() {
    platform::MutexLock lock(&mu_);
    ++holding_;
    return closed_;
}

void ReadPool::EndFile() {
    {
        platform::MutexLock lock(&mu_);
        --holding_;
        ++closed_;
    }
    descriptor_freed_.NotifyAll();
}

bool ReadPool::WaitForDescriptor(std::uint64_t* closed_seen) {
    platform::MutexLock lock(&mu_);
    // A reader that waits holds no file. When every other reader waits too, none will close
    // one: the descriptors are held elsewhere, and each waiter's failure becomes its file's.
    --holding_;
    descriptor_freed_.NotifyAll();
    while (closed_ == *closed_seen && holding_ > 0 && !platform::StopRequested()) {
        descriptor_freed_.WaitFor(&mu_, kStopLook);
    }
    const bool freed = closed_ != *closed_seen;
    *closed_seen = closed_;
    ++holding_;
    return freed;
}

void ReadPool::Finished(std::size_t index, bool existed, std::exception_ptr error) {
    platform::MutexLock lock(&mu_);
    states_[index] = {true, existed, std::move(error)};
    done_.push_back(index);
    std::size_t front = front_.load();
    while (front < states_.size() && states_[front].finished) ++front;
    if (front != front_.load()) {
        front_.store(front);
        // The next unfinished file is shown from where its reader is; one not opened yet
        // shows itself when it is. After the last one, the last file read stays shown, as
        // when the files are read in turn.
        std::size_t shown = front;
        if (front == files_.size()) {
            for (std::size_t i = files_.size(); i-- > 0;) {
                if (files_[i]->opened.load()) {
                    shown = i;
                    break;
                }
            }
        }
        if (shown < files_.size() && files_[shown]->opened.load()) {
            const File& file = *files_[shown];
            Quarn.CurrentFile.Set(CurrentFileText(names_[shown]));
            Quarn.FilePercent.store(FilePercentOf(file.position.load(), file.size.load()));
        }
    }
    file_finished_.NotifyAll();
}

bool ReadPool::TakeNext(std::size_t* index, DistinctTexts* texts, bool* existed) {
    platform::MutexLock lock(&mu_);
    if (taken_ == names_.size()) return false;
    while (taken_ == done_.size()) {
        if (platform::StopRequested()) return false;
        file_finished_.WaitFor(&mu_, kStopLook);
    }
    *index = done_[taken_++];
    if (states_[*index].error) std::rethrow_exception(states_[*index].error);
    *existed = states_[*index].existed;
    *texts = std::move(files_[*index]->texts);
    return true;
}

void ReadPool::Show(std::size_t reader, std::size_t file, const std::string& text) {
    const bool routine = IsRoutineReadText(text);
    // The usual case, without the lock: a routine text of a file behind the earliest.
    if (routine && file != front_.load() && standing_.load() != reader) return;
    platform::MutexLock lock(&line_mu_);
    // Any other text (a wait for a writer's lock, a failure) stands until its reader shows
    // its next text, as it would when the files are read in turn; the other readers' routine
    // texts do not push it away meanwhile.
    if (routine) {
        if (standing_.load() == reader) standing_.store(kNone);
        if (standing_.load() != kNone || file != front_.load()) return;
    } else {
        standing_.store(reader);
    }
    if (Quarn.InfoHandle2) Quarn.InfoHandle2->PUTSTR(text);
}

}  // namespace quarnel
