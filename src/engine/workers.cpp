#include "engine/workers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/line_reader.h"
#include "engine/list_files.h"
#include "engine/origin_extraction.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "platform/atomic_file.h"
#include "platform/semaphores.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

constexpr std::size_t kReaderBlockLines = 300;
constexpr std::size_t kStoredTextMax = 79;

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

// Loads the origin file into list. Returns "" or why it could not be read.
std::string LoadOriginFile(TInfoHandle& info, StringList& list) {
    info.PUTSTR("Öffne Datei");
    FileByteSource source;
    if (std::string error = source.Open(Quarn.OriginFileName); !error.empty()) return error;
    LineReader reader(source);

    // The file is read in blocks of 300 lines, and each block's lines are added from the
    // last to the first: within a block the later of two equal texts stays, across blocks
    // the earlier one. The texts are gathered first and added in one go.
    std::vector<std::string> texts;
    std::string line;
    while (!reader.AtEnd()) {
        if (platform::StopRequested()) return "abgebrochen";
        info.PUTSTR(" Lese ...");
        for (std::size_t count = 0; count < kReaderBlockLines && reader.ReadLine(&line); ++count) {
            if (line.size() > kStoredTextMax) line.resize(kStoredTextMax);
            texts.push_back(std::move(line));
            line.clear();
        }
        if (reader.Failed()) return reader.Error();
        info.PUTSTR("Bearbeite");
        info.PUTSTR("Fertig ");
    }
    if (reader.Failed()) return reader.Error();

    // A stored origin file is normally strictly ascending: then the order of adding cannot
    // change the result, and the texts go in as they are, without a sort.
    const bool strictly_ascending =
        std::adjacent_find(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
            return CompareOrigin(a, b) >= 0;
        }) == texts.end();
    if (!strictly_ascending) {
        for (std::size_t begin = 0; begin < texts.size(); begin += kReaderBlockLines) {
            const std::size_t end = std::min(texts.size(), begin + kReaderBlockLines);
            std::reverse(texts.begin() + static_cast<std::ptrdiff_t>(begin),
                         texts.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    list.AddAll(std::move(texts));
    return {};
}

std::string CreateEmptyOriginFile() {
    platform::AtomicFileWriter writer;
    if (std::string error = writer.Open(Quarn.OriginFileName); !error.empty()) return error;
    return writer.Commit();
}

void ReadThreadBody() {
    TInfoHandle& info = *Quarn.InfoHandle3;
    platform::HEV event = 0;

    info.PUTSTR("Erstelle Liste");
    Quarn.OriginList->list = std::make_unique<StringList>();
    StringList& list = *Quarn.OriginList->list;
    list.SetSorted(true);
    list.SetDuplicates(StringList::Duplicates::kIgnore);

    std::string error;
    if (FileExists(Quarn.OriginFileName)) {
        error = LoadOriginFile(info, list);
    } else if (!Quarn.DryRun) {
        error = CreateEmptyOriginFile();
    }
    info.PUTSTR("Entferne Listen");
    list.SetSorted(false);  // the entries stay in their sorted order

    if (!error.empty()) {
        // Without the stored origins a write would replace them by this run's few, so the
        // event is not posted and the harvest worker ends without writing.
        if (!platform::StopRequested()) {
            info.PUTSTR("Fehler beim Lesen der Origin Datei " + Quarn.OriginFileName + ": " +
                        error);
        }
        return;
    }

    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenEventSem(kReadOriginsEventName, &event)));
    info.PUTSTR("Poste Event");
    const platform::ApiRet post = platform::DosPostEventSem(event);
    info.PUTSTR(TInfoHandle::CHECK_RC(post));
    if (post == platform::kNoError || post == platform::kErrorAlreadyPosted) {
        Quarn.HandOver.Set(HandOverState::kHandedOver);
    }
    info.PUTSTR("Fertig !");
    std::uint32_t posts = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosQueryEventSem(event, &posts)));
    info.PUTSTR("Postes " + std::to_string(posts));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseEventSem(event)));
}

// --- harvest worker -------------------------------------------------------------------

// The texts of one run's message bases, each once: the first of texts that are equal in the
// origin order stays, with its own letter case, as adding to a sorted list that ignores
// duplicates keeps it. Hashing keeps this linear in the number of origin lines; only the
// distinct texts are held, so memory does not grow with the size of the message bases.
class CollectedTexts {
public:
    void Add(std::string&& text) { set_.insert(std::move(text)); }
    // The distinct texts in the origin order.
    std::vector<std::string> TakeSorted() {
        std::vector<std::string> texts;
        texts.reserve(set_.size());
        while (!set_.empty()) texts.push_back(std::move(set_.extract(set_.begin()).value()));
        std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            return CompareOrigin(a, b) < 0;
        });
        return texts;
    }

private:
    static unsigned char Fold(char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
    }
    struct FoldedHash {
        std::size_t operator()(const std::string& text) const {
            std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
            for (char c : text) h = (h ^ Fold(c)) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    struct FoldedEqual {
        bool operator()(const std::string& a, const std::string& b) const {
            return CompareOrigin(a, b) == 0;
        }
    };
    std::unordered_set<std::string, FoldedHash, FoldedEqual> set_;
};

// Reads every listed message base into collected. Returns false on a forced end.
bool ReadMessageBases(TInfoHandle& info, const std::vector<std::string>& names,
                      CollectedTexts& collected) {
    for (std::size_t n = 1; n <= names.size(); ++n) {
        const std::string& name = names[n - 1];
        info.PUTSTR("Lese Origins aus " + std::to_string(n) + ". Datei");
        (void)platform::DosSleep(Pause(Quarn.QuarnDelay));
        if (platform::StopRequested()) return false;
        if (!FileExists(name)) continue;
        StringList file_list;
        ReadMsgBase(name, file_list);
        if (platform::StopRequested()) return false;
        info.PUTSTR("Origins Gelesen aus " + std::to_string(n) + ". Datei");
        for (std::string& text : file_list.TakeItems()) collected.Add(std::move(text));
    }
    return true;
}

// Waits for the origin list in passes: a pause of EventDelay, "Warte -", a query of the
// event, "Posts : <count>" and another pause, until a query sees the post. The first pause
// of a pass ends early when the hand-over state changes; without pauses the pass waits for
// that change alone. Returns the state once it has left kLoading.
HandOverState WaitForReader(TInfoHandle& info, platform::HEV event) {
    std::uint32_t posts = 0;
    HandOverState state = HandOverState::kLoading;
    do {
        state = Quarn.EventDelay > 0
                    ? Quarn.HandOver.WaitFor(std::chrono::milliseconds(Quarn.EventDelay))
                    : Quarn.HandOver.Wait();
        posts = 0;
        info.PUTSTR("Warte -");
        info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosQueryEventSem(event, &posts)));
        info.PUTSTR("Posts : " + std::to_string(posts));
        (void)platform::DosSleep(Pause(Quarn.EventDelay));
        if (platform::StopRequested()) return HandOverState::kStopped;
    } while (posts < 1 && state == HandOverState::kLoading);
    // The reader posts the event first and then hands the list over.
    return Quarn.HandOver.Wait();
}

// Writes the origin list to the origin file, replacing it atomically. Returns "" or the
// reason it was not written (the old file is then untouched).
std::string SaveOriginFile(TInfoHandle& info, const StringList& list) {
    // This run holds the semaphore names, so no other harvest writes this file: new files
    // that a killed run left beside it can go.
    (void)platform::RemoveStaleTempFiles(Quarn.OriginFileName);
    platform::AtomicFileWriter writer;
    if (std::string error = writer.Open(Quarn.OriginFileName); !error.empty()) return error;
    for (const std::string& text : list.Items()) {
        writer.Write(text);
        writer.Write("\r\n");
    }
    if (platform::StopRequested()) {
        writer.Abort();
        return "abgebrochen";
    }
    if (std::string error = writer.Commit(); !error.empty()) return error;
    if (writer.ReplacedExisting()) info.PUTSTR("Alte Origin Datei gelöscht");
    return {};
}

void QuarnThreadBody() {
    TInfoHandle& info = *Quarn.InfoHandle1;
    std::int32_t new_origins = 0;
    platform::HEV event = 0;

    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosOpenEventSem(kReadOriginsEventName, &event)));

    info.PUTSTR(" Erzeuge Listen ");
    CollectedTexts collected;
    std::vector<std::string> names;
    info.PUTSTR(" Listen erzeugt ");

    if (std::string error = ReadMessageBaseList(Quarn.BaseListFileName, &names); !error.empty()) {
        info.PUTSTR(error);
    }
    {
        StringList sizes;
        sizes.AddAll(std::vector<std::string>(names));
        Quarn.BytesTotal.store(SumFileSizes(sizes));
    }
    info.PUTSTR(" Configuration gelesen");

    const bool read_all = ReadMessageBases(info, names, collected);
    const bool handed_over = read_all && WaitForReader(info, event) == HandOverState::kHandedOver;

    std::uint32_t posts = 0;
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosResetEventSem(event, &posts)));
    info.PUTSTR(TInfoHandle::CHECK_RC(platform::DosCloseEventSem(event)));
    info.PUTSTR("Warten beendet");

    if (!handed_over) {
        const std::string error =
            platform::StopRequested()
                ? "Lauf abgebrochen, Origin Datei unverändert"
                : "Origin Datei " + Quarn.OriginFileName + " nicht geladen, nichts gespeichert";
        Quarn.LastRunOutcome.SetError(error);
        info.PUTSTR(error);
        return;
    }

    StringList& origins = *Quarn.OriginList->list;
    const auto count_before = static_cast<std::int32_t>(origins.Count());
    origins.SetDuplicates(StringList::Duplicates::kIgnore);
    origins.SetSorted(true);
    origins.AddAll(collected.TakeSorted());

    info.PUTSTR(" Suche Doppelte Einträge ");
    RemoveDoubles(*Quarn.OriginList);
    info.PUTSTR("Lösche unerwünschte Origins ");
    RemoveExcluded(*Quarn.OriginList);
    if (platform::StopRequested()) {
        const std::string error = "Lauf abgebrochen, Origin Datei unverändert";
        Quarn.LastRunOutcome.SetError(error);
        info.PUTSTR(error);
        return;
    }

    origins.Sort();
    const auto count_after = static_cast<std::int32_t>(origins.Count());
    new_origins += count_after - count_before;

    if (Quarn.DryRun) {
        Quarn.LastRunOutcome.SetDryRunResult(new_origins, origins.TakeItems());
    } else {
        info.PUTSTR("Speichere Origins ");
        if (std::string error = SaveOriginFile(info, origins); !error.empty()) {
            const std::string text = "Fehler beim Speichern der Origin Datei " +
                                     Quarn.OriginFileName + ": " + error +
                                     " (alte Datei unverändert)";
            Quarn.LastRunOutcome.SetError(text);
            info.PUTSTR(text);
            return;
        }
        // Told at once: from here on the run's outcome is the new file, however it ends.
        Quarn.LastRunOutcome.SetWritten(new_origins);
        info.PUTSTR("Origins gespeichert");
    }

    info.PUTSTR("Entferne Liste vom Speicher");
    names.clear();
    names.shrink_to_fit();

    info.PUTSTR(std::to_string(new_origins) + " neue Origins gequarnt ");
}

std::string DescribeCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "No Memory ";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unbekannter Fehler";
    }
}

}  // namespace

void ReadThreadProc() {
    ReleaseOnExit release{&Quarn.InfoHandle3, nullptr};
    try {
        ReadThreadBody();
    } catch (...) {
        if (Quarn.InfoHandle3) Quarn.InfoHandle3->PUTSTR("Fehler: " + DescribeCurrentException());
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
        const std::string error = "Fehler: " + DescribeCurrentException();
        Quarn.LastRunOutcome.SetError(error);
        if (Quarn.InfoHandle1) Quarn.InfoHandle1->PUTSTR(error);
    }
}

}  // namespace quarnel
