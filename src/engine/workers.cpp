#include "engine/workers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/distinct_texts.h"
#include "engine/file_errors.h"
#include "engine/line_reader.h"
#include "engine/list_files.h"
#include "engine/origin_extraction.h"
#include "engine/origin_list_ops.h"
#include "engine/progress_texts.h"
#include "engine/read_buffer.h"
#include "engine/read_pool.h"
#include "engine/run_report.h"
#include "engine/run_values.h"
#include "platform/atomic_file.h"
#include "platform/file_checks.h"
#include "platform/semaphores.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

namespace text = progress_text;

constexpr std::size_t kReaderBlockLines = 300;
constexpr std::size_t kStoredTextMax = 79;

inline constexpr Msg kNotLoaded = Msg("not loaded");
inline constexpr Msg kOriginFileNotLoaded = Msg("Origin file {file} not loaded, nothing saved");
inline constexpr Msg kOutOfMemory = Msg("out of memory");

std::uint32_t Pause(std::int32_t ms) { return ms > 0 ? static_cast<std::uint32_t>(ms) : 0u; }

bool FileExists(const std::string& name) {
    if (name.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// Releases a worker's status lines however the procedure ends; nothing uses them after.
struct ReleaseOnExit {
    std::unique_ptr<TInfoHandle>* first;
    std::unique_ptr<TInfoHandle>* second;
    ~ReleaseOnExit() {
        if (first != nullptr) first->reset();
        if (second != nullptr) second->reset();
    }
};

// --- origin-file reader ---------------------------------------------------------------

// Loads the origin file into list, under a shared read lock, and notes which file it was in
// LoadedOriginFile.
std::optional<FileError> LoadOriginFile(TInfoHandle& info, StringList& list) {
    const std::string& name = Quarn.OriginFileName;
    info.PUTSTR(Tr(text::kOpeningFile));
    FileByteSource source;
    if (std::optional<FileError> error = source.OpenLocked(name, info)) return error;
    const std::optional<platform::FileIdentity> loaded = platform::IdentityOf(source.fd());
    if (!loaded) return platform::ErrnoError(name, errno);
    LineViews reader(source);

    // The file is read in blocks of 300 lines, and each block's lines are added from the
    // last to the first: within a block the later of two equal texts stays, across blocks
    // the earlier one. A stored origin file is normally strictly ascending: then the order
    // of adding cannot change the result, and the lines go in as they are, in one pass,
    // each copied once, into the list's arena.
    StringList lines;  // in file order; it tells whether they are strictly ascending
    std::string_view line;
    while (!reader.AtEnd()) {
        if (platform::StopRequested()) return FileError{name, kStoppedReason};
        info.PUTSTR(Tr(text::kReadingBlock));
        for (std::size_t count = 0; count < kReaderBlockLines && reader.Next(&line); ++count) {
            lines.Add(line.substr(0, kStoredTextMax));
        }
        if (reader.Failed()) return FileError{name, reader.Error()};
        info.PUTSTR(Tr(text::kProcessingBlock));
        info.PUTSTR(Tr(text::kBlockDone));
    }
    if (reader.Failed()) return FileError{name, reader.Error()};

    if (!lines.KnownAscending()) {
        StringList added;  // in the order of adding
        for (std::size_t begin = 0; begin < lines.Count(); begin += kReaderBlockLines) {
            const std::size_t end = std::min(lines.Count(), begin + kReaderBlockLines);
            for (std::size_t i = end; i-- > begin;) added.Add(lines[i]);
        }
        lines = std::move(added);
    }
    list.AddAll(std::move(lines));
    Quarn.LoadedOriginFile = loaded;
    return std::nullopt;
}

// Creates the missing origin file empty, and notes it in LoadedOriginFile. One that appears
// meanwhile is kept (and the run ends without writing).
std::optional<FileError> CreateEmptyOriginFile() {
    platform::AtomicFileWriter writer;
    if (std::optional<FileError> error = writer.Open(Quarn.OriginFileName)) return error;
    writer.RequireAbsent();
    if (std::optional<FileError> error = writer.Commit()) return error;
    Quarn.LoadedOriginFile = writer.Committed();
    return std::nullopt;
}

void ReadThreadBody() {
    TInfoHandle& info = *Quarn.InfoHandle3;
    platform::HEV event = 0;

    info.PUTSTR(Tr(text::kCreatingList));
    Quarn.OriginList->list = std::make_unique<StringList>();
    StringList& list = *Quarn.OriginList->list;
    list.SetSorted(true);
    list.SetDuplicates(StringList::Duplicates::kIgnore);

    std::optional<FileError> error;
    if (FileExists(Quarn.OriginFileName)) {
        error = LoadOriginFile(info, list);
    } else if (!Quarn.DryRun) {
        error = CreateEmptyOriginFile();
    }
    info.PUTSTR(Tr(text::kRemovingLists));
    list.SetSorted(false);  // the entries stay in their sorted order

    if (error) {
        // Without the stored origins a write would replace them by this run's few, so the
        // event is not posted and the harvest worker ends without writing, for this reason.
        if (!platform::StopRequested()) {
            const std::string text = ErrorText({FileStep::kReadOriginFile, *error});
            Quarn.LastRunOutcome.SetError(text, std::move(*error));
            info.PUTSTR(text);
        }
        return;
    }

    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenEventSem(kReadOriginsEventName, &event)));
    info.PUTSTR(Tr(text::kPostingEvent));
    const platform::ApiRet post = platform::DosPostEventSem(event);
    info.PUTSTR(TInfoHandle::CHECK_RC(post));
    if (post == platform::kNoError || post == platform::kErrorAlreadyPosted) {
        Quarn.HandOver.Set(HandOverState::kHandedOver);
    }
    info.PUTSTR(Tr(text::kAllDone));
    std::uint32_t posts = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosQueryEventSem(event, &posts)));
    info.PUTSTR(Fill(Tr(text::kPosts), {{"count", std::to_string(posts)}}));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseEventSem(event)));
}

// --- harvest worker -------------------------------------------------------------------

// Reads every listed message base into collected, each distinct text once, one file after
// the other with the pauses of the settings.
bool ReadMessageBasesInTurn(TInfoHandle& info, const std::vector<std::string>& names,
                            DistinctTexts& collected) {
    for (std::size_t n = 1; n <= names.size(); ++n) {
        const std::string& name = names[n - 1];
        info.PUTSTR(Fill(Tr(text::kReadingOriginsFrom), {{"number", std::to_string(n)}}));
        (void)platform::DosSleep(Pause(Quarn.QuarnDelay));
        if (platform::StopRequested()) return false;
        if (!FileExists(name)) {
            // Passed over without a text, as always; the run's warnings keep it.
            if (!name.empty()) {
                const FileError missing = MissingBaseError(name);
                Quarn.LastRunOutcome.AddWarning(ReadErrorText(missing), missing);
            }
            continue;
        }
        // The file's texts go straight into the collected ones, as adding its list would
        // put them: the same order, the first of equal texts kept.
        ReadMsgBase(name, collected, *Quarn.InfoHandle2, RunProgress());
        if (platform::StopRequested()) return false;
        info.PUTSTR(Fill(Tr(text::kOriginsReadFrom), {{"number", std::to_string(n)}}));
    }
    return true;
}

// The same with several readers at once. Their texts are added as the files are finished,
// ranked by the files' places in the list, so collected ends as it would in turn; the
// first status line tells the files in list order, each once all before it are done.
bool ReadMessageBasesAtOnce(TInfoHandle& info, const std::vector<std::string>& names,
                            std::size_t readers, DistinctTexts& collected) {
    Quarn.Readers = std::make_unique<ReadPool>(names, readers, Quarn.PriorityValue);
    if (Quarn.Readers->Readers() == 0) {
        // No thread to be had (a limit on the user's processes): this thread reads them.
        Quarn.Readers.reset();
        Quarn.LastRunOutcome.AddNote(Tr(kNoReaders));
        return ReadMessageBasesInTurn(info, names, collected);
    }
    if (const std::size_t started = Quarn.Readers->Readers(); started < readers) {
        Quarn.LastRunOutcome.AddNote(Fill(Tr(kFewerReaders), {{"started", std::to_string(started)},
                                                              {"asked", std::to_string(readers)}}));
    }
    // However this ends (a reader out of memory throws here), the readers end with it,
    // before anything they use is released.
    struct ReleaseReaders {
        ~ReleaseReaders() { Quarn.Readers.reset(); }
    } release;
    std::vector<char> finished(names.size(), 0);
    std::vector<char> existed(names.size(), 0);
    std::size_t shown = 0;
    bool read_all = true;
    for (std::size_t taken = 0; taken < names.size() && read_all; ++taken) {
        std::size_t index = 0;
        DistinctTexts texts;
        bool there = false;
        read_all = Quarn.Readers->TakeNext(&index, &texts, &there);
        if (!read_all) break;
        if (there) collected.AddAllRanked(std::move(texts), static_cast<std::uint32_t>(index));
        finished[index] = 1;
        existed[index] = there ? 1 : 0;
        for (; shown < names.size() && finished[shown] != 0; ++shown) {
            const std::string number = std::to_string(shown + 1);
            info.PUTSTR(Fill(Tr(text::kReadingOriginsFrom), {{"number", number}}));
            if (existed[shown] != 0) {
                info.PUTSTR(Fill(Tr(text::kOriginsReadFrom), {{"number", number}}));
            } else if (!names[shown].empty()) {
                const FileError missing = MissingBaseError(names[shown]);
                Quarn.LastRunOutcome.AddWarning(ReadErrorText(missing), missing);
            }
        }
    }
    return read_all;
}

// Bases read by one reader at least, when the number of readers is left to the run: a
// thread of its own costs more than reading a few small files (the examples' harvest is
// done before a pool of readers has started).
constexpr std::int64_t kBytesPerReader = std::int64_t{4} << 20;

// Without a pause after each batch the files are read on every processor; with one, the
// pacing of the settings needs them read one at a time.
bool ReadMessageBases(TInfoHandle& info, const std::vector<std::string>& names,
                      DistinctTexts& collected) {
    std::size_t readers =
        Quarn.QuarnDelay > 0 ? 1 : ReadPool::ReaderCount(Quarn.ReadThreads, names.size());
    if (Quarn.ReadThreads <= 0) {
        const std::int64_t by_size =
            1 + std::max<std::int64_t>(Quarn.BytesTotal.load(), 0) / kBytesPerReader;
        readers = std::min(readers, static_cast<std::size_t>(by_size));
    }
    return readers > 1 ? ReadMessageBasesAtOnce(info, names, readers, collected)
                       : ReadMessageBasesInTurn(info, names, collected);
}

// Waits for the origin list in passes: a pause of EventDelay, "Warte -", a query of the
// event, "Posts : <count>" (the German texts) and another pause, until a query sees the post. The
// first pause of a pass ends early when the hand-over state changes; without pauses the pass waits
// for that change alone. Returns the state once it has left kLoading.
HandOverState WaitForReader(TInfoHandle& info, platform::HEV event) {
    std::uint32_t posts = 0;
    HandOverState state = HandOverState::kLoading;
    do {
        state = Quarn.EventDelay > 0
                    ? Quarn.HandOver.WaitFor(std::chrono::milliseconds(Quarn.EventDelay))
                    : Quarn.HandOver.Wait();
        posts = 0;
        info.PUTSTR(Tr(text::kWaiting));
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosQueryEventSem(event, &posts)));
        info.PUTSTR(Fill(Tr(text::kPostsSeen), {{"count", std::to_string(posts)}}));
        (void)platform::DosSleep(Pause(Quarn.EventDelay));
        if (platform::StopRequested()) return HandOverState::kStopped;
    } while (posts < 1 && state == HandOverState::kLoading);
    // The reader posts the event first and then hands the list over.
    return Quarn.HandOver.Wait();
}

// Writes the origin list to the origin file, replacing it atomically, but only while it is
// still the file the reader loaded. On an error the old file is untouched.
std::optional<FileError> SaveOriginFile(TInfoHandle& info, const StringList& list) {
    const std::string& name = Quarn.OriginFileName;
    // New files that a killed run left beside the origin file can go; a live writer's stay.
    (void)platform::RemoveStaleTempFiles(name);
    platform::AtomicFileWriter writer;
    if (std::optional<FileError> error = writer.Open(name)) return error;
    if (!Quarn.LoadedOriginFile) return FileError{name, kNotLoaded};
    writer.RequireUnchanged(*Quarn.LoadedOriginFile);
    // The lines go to the writer a chunk at a time: two calls per line cost more than the
    // writing of a million short lines.
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    std::string chunk;
    chunk.reserve(kChunk + 512);
    for (const std::string_view text : list) {
        chunk.append(text);
        chunk.append("\r\n");
        if (chunk.size() >= kChunk) {
            writer.Write(chunk);
            chunk.clear();
        }
    }
    writer.Write(chunk);
    if (platform::StopRequested()) {
        writer.Abort();
        return FileError{name, kStoppedReason};
    }
    if (std::optional<FileError> error = writer.Commit()) return error;
    if (writer.ReplacedExisting()) info.PUTSTR(Tr(text::kOldOriginFileDeleted));
    // The rename gives the new file to this name alone; a sysop who linked the origin file
    // elsewhere would otherwise not learn that those names now hold an old copy.
    if (const std::uint64_t links = writer.ReplacedLinkCount(); links > 1) {
        const std::optional<StepError> others =
            OtherNamesWarning(FileStep::kOriginFileHardLinks, name, links);
        Quarn.LastRunOutcome.AddWarning(ErrorText(others), others->error);
    }
    return std::nullopt;
}

// Reads the message-base list into the files its entries name (relative ones count from the
// list's folder, so the working folder does not matter). A missing list, or one that names no
// file, is shown and kept as a warning, and gives no bases; a list that exists but cannot be
// read whole is returned as the error, since a run over part of it would look complete.
std::optional<StepError> LoadMessageBaseList(TInfoHandle& info, std::vector<std::string>* names) {
    std::optional<StepError> error = ReadMessageBaseFiles(Quarn.BaseListFileName, names);
    if (!error) {
        if (std::all_of(names->begin(), names->end(), [](const auto& n) { return n.empty(); })) {
            const std::string text = NoBasesListedText(Quarn.BaseListFileName);
            Quarn.LastRunOutcome.AddWarning(
                text, FileError{Quarn.BaseListFileName,
                                platform::Reason(Msg("the list names no message base"))});
            info.PUTSTR(text);
        }
        return std::nullopt;
    }
    struct stat st {};
    if (lstat(Quarn.BaseListFileName.c_str(), &st) != 0 && errno == ENOENT) {
        const std::string text = ErrorText(*error);
        Quarn.LastRunOutcome.AddWarning(text, error->error);
        info.PUTSTR(text);
        names->clear();
        return std::nullopt;
    }
    return error;
}

// The run ends without writing the origin file, for the reason shown on the first line
// (built from parts, where it names a file).
void EndWithoutSaving(TInfoHandle& info, const std::string& reason, FileError parts = {}) {
    Quarn.LastRunOutcome.SetError(reason, std::move(parts));
    info.PUTSTR(reason);
}

// Blocks of 128 KiB and more come from the system and go back to it when freed. The
// readers free the texts of each file once they are collected, while the stored origins are
// still loading; glibc's moving threshold would keep most of that memory (20 MB of 1 GB of
// message bases over a million stored origins).
void ReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void QuarnThreadBody() {
    ReturnLargeBlocksToTheSystem();
    TInfoHandle& info = *Quarn.InfoHandle1;
    std::int32_t new_origins = 0;
    platform::HEV event = 0;
    // A failure (out of memory) that ends the procedure before its close must not leave the
    // handle open: the name would stay taken and every later run in this process refused.
    struct CloseOnExit {
        platform::HEV& event;
        ~CloseOnExit() {
            if (event != 0) static_cast<void>(platform::DosCloseEventSem(event));
        }
    } close_on_exit{event};

    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenEventSem(kReadOriginsEventName, &event)));

    info.PUTSTR(Tr(text::kCreatingLists));
    DistinctTexts collected;
    std::vector<std::string> names;
    info.PUTSTR(Tr(text::kListsCreated));

    std::optional<StepError> refusal = LoadMessageBaseList(info, &names);
    {
        StringList sizes;
        sizes.AddAll(std::vector<std::string>(names));
        Quarn.BytesTotal.store(SumFileSizes(sizes));
    }
    info.PUTSTR(Tr(text::kConfigurationRead));

    const bool read_all = !refusal && ReadMessageBases(info, names, collected);
    const bool handed_over = read_all && WaitForReader(info, event) == HandOverState::kHandedOver;

    std::uint32_t posts = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosResetEventSem(event, &posts)));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseEventSem(std::exchange(event, 0))));
    info.PUTSTR(Tr(text::kWaitingOver));

    if (refusal) return EndWithoutSaving(info, NotSavedText(*refusal), refusal->error);
    if (!handed_over) {
        if (platform::StopRequested()) return EndWithoutSaving(info, Tr(kRunStopped));
        // The reader's own failure is the run's error already.
        if (std::string error = Quarn.LastRunOutcome.Get().error; !error.empty()) {
            info.PUTSTR(error);
            return;
        }
        return EndWithoutSaving(info,
                                Fill(Tr(kOriginFileNotLoaded), {{"file", Quarn.OriginFileName}}));
    }

    StringList& origins = *Quarn.OriginList->list;
    const auto count_before = static_cast<std::int32_t>(origins.Count());
    origins.SetDuplicates(StringList::Duplicates::kIgnore);
    origins.SetSorted(true);
    origins.AddAll(collected.TakeSorted());

    info.PUTSTR(Tr(text::kSearchingDoubles));
    RemoveDoubles(*Quarn.OriginList);
    info.PUTSTR(Tr(text::kDeletingUnwanted));
    std::vector<ExclusionEntry> rules;  // as applied, for the run's report
    const std::optional<StepError> exclusion = RemoveExcluded(*Quarn.OriginList, &rules);
    if (platform::StopRequested()) return EndWithoutSaving(info, Tr(kRunStopped));
    if (exclusion) {
        return EndWithoutSaving(info, NotSavedText(*exclusion), exclusion->error);
    }

    origins.Sort();
    const auto count_after = static_cast<std::int32_t>(origins.Count());
    new_origins += count_after - count_before;

    if (Quarn.DryRun) {
        // The list itself goes to the outcome, arena and all: a copy of each of a million
        // texts would cost more than the run.
        Quarn.LastRunOutcome.SetDryRunResult(new_origins, std::move(origins));
    } else {
        // Compared with the stored file while it is still there.
        NoteRunChanges(origins, rules);
        info.PUTSTR(Tr(text::kSavingOrigins));
        if (std::optional<FileError> error = SaveOriginFile(info, origins)) {
            const std::string text = ErrorText({FileStep::kSaveOriginFile, *error});
            return EndWithoutSaving(info, text, std::move(*error));
        }
        // Told at once: from here on the run's outcome is the new file, however it ends.
        Quarn.LastRunOutcome.SetWritten(new_origins);
        info.PUTSTR(Tr(text::kOriginsSaved));
    }

    info.PUTSTR(Tr(text::kRemovingList));
    names.clear();
    names.shrink_to_fit();

    info.PUTSTR(NewOriginsText(new_origins) + " ");
}

std::string DescribeCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Tr(kOutOfMemory);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return Tr(kUnknownError);
    }
}

}  // namespace

void ReadThreadProc() {
    ReleaseOnExit release{&Quarn.InfoHandle3, nullptr};
    try {
        ReadThreadBody();
    } catch (...) {
        const std::string error = Fill(Tr(kErrorWith), {{"error", DescribeCurrentException()}});
        Quarn.LastRunOutcome.SetError(error);
        if (Quarn.InfoHandle3) Quarn.InfoHandle3->PUTSTR(error);
    }
    // Whatever way the reader ended, a worker waiting for the list learns of it. After a
    // hand-over this changes nothing.
    Quarn.HandOver.Set(HandOverState::kFailed);
}

void QuarnThreadProc() {
    ReleaseOnExit release{&Quarn.InfoHandle2, &Quarn.InfoHandle1};
    try {
        QuarnThreadBody();
    } catch (...) {
        const std::string error = Fill(Tr(kErrorWith), {{"error", DescribeCurrentException()}});
        Quarn.LastRunOutcome.SetError(error);
        if (Quarn.InfoHandle1) Quarn.InfoHandle1->PUTSTR(error);
    }
}

}  // namespace quarnel
