#include "engine/run_report.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>
#include <utility>

#include "engine/cp437.h"
#include "engine/large_memory.h"
#include "engine/line_reader.h"
#include "platform/atomic_file.h"
#include "platform/catalogue.h"
#include "platform/home_folder.h"
#include "platform/thread.h"

namespace quarnel {

namespace {

namespace fs = std::filesystem;
// The keys stay in the order written, so the objects read as the manual lists them.
using json = nlohmann::ordered_json;

// The report file's own mark and form; a newer program that changes the form counts up.
constexpr char kFormatKey[] = "quarnel_report";
constexpr int kFormat = 1;
// The extended attribute of a report file: see ReportAttribute.
constexpr char kReportAttribute[] = "user.quarnel.report";
// A report file larger than this is no report this program wrote.
constexpr std::size_t kReportReadLimit = 2 * kReportFileBytes;

// The JSON library's values free their children through a stack that they allocate, in a
// destructor, which must not throw: a value that goes after memory ran out while it was built
// would end the process, with the origin file already replaced. So while values live, memory
// for that stack is held back. The first allocation that fails then gives it back and fails
// as it would (or, made by a destructor while an exception unwinds, gets it), and the values
// go with the memory given back. One reserve for the process; a second holder meanwhile (the
// window reading a report while a run keeps one) goes without.
class JsonMemoryReserve {
public:
    JsonMemoryReserve() {
        void* block = std::malloc(kBytes);
        if (block == nullptr) throw std::bad_alloc();  // no value built yet
        void* none = nullptr;
        if (!reserve_.compare_exchange_strong(none, block)) {
            std::free(block);
            return;
        }
        previous_ = std::set_new_handler(GiveBack);
        holder_ = true;
    }
    ~JsonMemoryReserve() {
        if (!holder_) return;
        std::set_new_handler(previous_);
        std::free(reserve_.exchange(nullptr));
    }
    JsonMemoryReserve(const JsonMemoryReserve&) = delete;
    JsonMemoryReserve& operator=(const JsonMemoryReserve&) = delete;

private:
    // A report's values of 4 MiB free their largest array through a stack of 16 bytes a
    // value, grown by doubling.
    static constexpr std::size_t kBytes = std::size_t{8} << 20;

    static void GiveBack() {
        void* block = reserve_.exchange(nullptr);
        if (block == nullptr) throw std::bad_alloc();
        std::free(block);
        if (std::uncaught_exceptions() == 0) throw std::bad_alloc();
    }

    static inline std::atomic<void*> reserve_{nullptr};
    std::new_handler previous_ = nullptr;
    bool holder_ = false;
};

inline constexpr Msg kReportNotWritten =
    Msg("The report of the run could not be kept in {file}: {reason}");
inline constexpr Msg kNotAReport = Msg("not a report of this program");
inline constexpr Msg kReportTooLarge = Msg("larger than a report of this program can be");

std::string Utf8(std::string_view cp437) { return Cp437ToUtf8(cp437); }

// The bytes of a report and of its runs: megabytes, which from the usual heap were faulted in
// 4 KiB at a time, at a cost on a virtual machine that outweighed the rest of keeping a
// report. Their whole 2 MiB pages are mapped as such where the system gives them (the rest
// in small ones, so that the process holds no more than the heap would have).
template <class T>
class ReportAllocator {
public:
    using value_type = T;

    ReportAllocator() = default;
    template <class U>
    explicit ReportAllocator(const ReportAllocator<U>& /*other*/) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) return std::allocator<T>().allocate(n);
        void* memory = AllocateLargeExact(bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) {
            std::allocator<T>().deallocate(memory, n);
        } else {
            FreeLargeExact(memory, bytes);
        }
    }
    template <class U>
    bool operator==(const ReportAllocator<U>& /*other*/) const {
        return true;
    }
};
using ReportBytes = std::basic_string<char, std::char_traits<char>, ReportAllocator<char>>;

// A text of the report back as the bytes stored; false when it is none this program wrote.
bool Bytes(const json& value, std::string* bytes) {
    return value.is_string() && Utf8ToCp437(value.get_ref<const std::string&>(), bytes);
}

json ProblemJson(const RunProblem& problem) {
    json object = json::object();
    object["file"] = problem.file ? json(*problem.file) : json(nullptr);
    object["reason"] = problem.reason ? json(*problem.reason) : json(nullptr);
    object["text"] = problem.text;
    return object;
}

// An optional value of an object: true, *out untouched, when it is missing or null; false
// when it has another type than T.
template <typename T>
bool ReadOptional(const json& object, const char* key, std::optional<T>* out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
    } else {
        if (!it->is_number_integer()) return false;
    }
    *out = it->template get<T>();
    return true;
}

bool ProblemFromJson(const json& object, RunProblem* problem) {
    if (!object.is_object()) return false;
    const auto text = object.find("text");
    if (text == object.end() || !text->is_string()) return false;
    problem->text = text->get<std::string>();
    return ReadOptional(object, "file", &problem->file) &&
           ReadOptional(object, "reason", &problem->reason);
}

const char* KindName(std::uint8_t state) { return state == 2 ? "contained" : "whole"; }

json RemovedLineJson(const RemovedLine& line) {
    json object = json::object();
    object["text"] = Utf8(line.text);
    if (line.cause == RemovalCause::kExcluded) {
        object["cause"] = "excluded";
        if (line.rule) {
            object["rule"] = {{"text", Utf8(line.rule->text)},
                              {"kind", KindName(line.rule->state)}};
        } else {
            object["rule"] = nullptr;
        }
    } else {
        object["cause"] = "merged";
        object["into"] = Utf8(line.into);
    }
    object["repeated"] = line.repeated;
    return object;
}

bool RemovedLineFromJson(const json& object, RemovedLine* line) {
    if (!object.is_object() || !Bytes(object.value("text", json()), &line->text)) return false;
    const std::string cause = object.value("cause", "");
    line->repeated = object.value("repeated", false);
    if (cause == "merged") {
        line->cause = RemovalCause::kMerged;
        return Bytes(object.value("into", json()), &line->into);
    }
    if (cause != "excluded") return false;
    line->cause = RemovalCause::kExcluded;
    const json rule = object.value("rule", json());
    if (rule.is_null()) return true;
    ExclusionEntry entry;
    if (!rule.is_object() || !Bytes(rule.value("text", json()), &entry.text)) return false;
    const std::string kind = rule.value("kind", "");
    if (kind != "whole" && kind != "contained") return false;
    entry.state = kind == "contained" ? 2 : 1;
    line->rule = std::move(entry);
    return true;
}

json Count(const std::optional<std::int64_t>& value) {
    return value ? json(*value) : json(nullptr);
}

// with_texts: with what only the report keeps; added_texts: with the added texts themselves
// too (else their array stays empty).
json RecordObject(const RunRecord& record, bool with_texts, bool added_texts = true) {
    json object = json::object();
    if (with_texts) {
        object["time"] = record.time;
        object["origin_file"] = record.origin_file;
    }
    object["replaced"] = record.replaced;
    object["dry_run"] = record.dry_run;
    object["count"] = Count(record.count);
    const RunChanges* changes = record.changes ? &*record.changes : nullptr;
    object["added"] = changes ? json(changes->added) : json(nullptr);
    object["removed"] = changes ? json(changes->removed) : json(nullptr);
    object["repeated"] = changes ? json(changes->repeated) : json(nullptr);
    json warnings = json::array();
    for (const RunProblem& warning : record.warnings) warnings.push_back(ProblemJson(warning));
    object["warnings"] = std::move(warnings);
    object["omitted_warnings"] = record.omitted_warnings;
    object["error"] = record.error ? ProblemJson(*record.error) : json(nullptr);
    if (!with_texts) return object;
    json added = json::array();
    json removed = json::array();
    if (changes != nullptr) {
        if (added_texts) {
            for (const std::string& text : changes->added_texts) added.push_back(Utf8(text));
        }
        for (const RemovedLine& line : changes->removed_lines) {
            removed.push_back(RemovedLineJson(line));
        }
    }
    object["added_texts"] = std::move(added);
    object["removed_lines"] = std::move(removed);
    object["added_texts_omitted"] = changes ? changes->added_texts_omitted : 0;
    object["removed_lines_omitted"] = changes ? changes->removed_lines_omitted : 0;
    return object;
}

// A run of a report file; false when the object is not one this program wrote.
bool RecordFromJson(const json& object, RunRecord* record) {
    if (!object.is_object()) return false;
    record->time = object.value("time", "");
    record->origin_file = object.value("origin_file", "");
    record->replaced = object.value("replaced", false);
    record->dry_run = object.value("dry_run", false);
    record->omitted_warnings = object.value("omitted_warnings", std::int64_t{0});
    if (!ReadOptional(object, "count", &record->count)) return false;
    std::optional<std::int64_t> added;
    std::optional<std::int64_t> removed;
    std::optional<std::int64_t> repeated;
    if (!ReadOptional(object, "added", &added) || !ReadOptional(object, "removed", &removed) ||
        !ReadOptional(object, "repeated", &repeated)) {
        return false;
    }
    for (const json& warning : object.value("warnings", json::array())) {
        RunProblem problem;
        if (!ProblemFromJson(warning, &problem)) return false;
        record->warnings.push_back(std::move(problem));
    }
    if (const json error = object.value("error", json()); !error.is_null()) {
        RunProblem problem;
        if (!ProblemFromJson(error, &problem)) return false;
        record->error = std::move(problem);
    }
    if (!added || !removed) return true;
    RunChanges changes;
    changes.added = *added;
    changes.removed = *removed;
    changes.repeated = repeated.value_or(0);
    for (const json& text : object.value("added_texts", json::array())) {
        std::string bytes;
        if (!Bytes(text, &bytes)) return false;
        changes.added_texts.push_back(std::move(bytes));
    }
    for (const json& line : object.value("removed_lines", json::array())) {
        RemovedLine removed_line;
        if (!RemovedLineFromJson(line, &removed_line)) return false;
        changes.removed_lines.push_back(std::move(removed_line));
    }
    changes.added_texts_omitted = object.value("added_texts_omitted", std::int64_t{0});
    changes.removed_lines_omitted = object.value("removed_lines_omitted", std::int64_t{0});
    record->changes = std::move(changes);
    return true;
}

// Bytes of a file name that are not UTF-8 would make the whole object unwritable.
std::string Dump(const json& object) {
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends text (code page 437) as a JSON string, as the library dumps it.
template <typename String>
void AppendJsonString(std::string_view text, String* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out->push_back('"');
    while (!text.empty()) {
        // Printable ASCII but the quote and the backslash stands for itself: most texts are
        // all of it, and go out in one piece.
        const auto plain = std::find_if(text.begin(), text.end(), [](char byte) {
            return byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\';
        });
        out->append(text.begin(), plain);
        text.remove_prefix(static_cast<std::size_t>(plain - text.begin()));
        if (text.empty()) break;
        const char byte = text.front();
        text.remove_prefix(1);
        const char16_t c = Cp437ToUnicode(static_cast<unsigned char>(byte));
        if (c == u'"' || c == u'\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            // Of the control characters only U+0000 stands for a byte of the code page; the
            // library has no short form for it.
            *out += "\\u00";
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 0xF]);
        } else {
            std::string utf8;  // at most three bytes: held in place, nothing allocated
            AppendCp437AsUtf8(static_cast<unsigned char>(byte), &utf8);
            out->append(utf8.begin(), utf8.end());
        }
    }
    out->push_back('"');
}

// A run's JSON as the report keeps it, as Dump(RecordObject(record, true)) gives it. The
// added texts, most of its bytes, are written straight out: a value of the library for each
// of them cost more than the rest of the run's end.
ReportBytes RecordText(const RunRecord& record) {
    const std::string text = Dump(RecordObject(record, true, false));
    if (!record.changes || record.changes->added_texts.empty()) return ReportBytes(text);
    // The keys after it are the record's own, with numbers: the last match is the key.
    constexpr std::string_view kKey = "\"added_texts\":[";
    const std::size_t at = text.rfind(kKey);
    const std::size_t split = at + kKey.size();
    ReportBytes whole;
    std::size_t bytes = text.size();
    for (const std::string& added : record.changes->added_texts) bytes += added.size() + 3;
    whole.reserve(bytes + bytes / 4);
    whole.append(text, 0, split);
    bool first = true;
    for (const std::string& added : record.changes->added_texts) {
        if (!first) whole.push_back(',');
        first = false;
        AppendJsonString(added, &whole);
    }
    whole.append(text, split);
    return whole;
}

// A string as the report keeps it: bytes that are not UTF-8 (of a file name) as U+FFFD.
std::string AsStored(const std::string& text) {
    return json::parse(Dump(json(text))).get<std::string>();
}

std::string NowUtc() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

RunProblem ProblemOf(const std::string& text, const FileError& parts) {
    RunProblem problem{std::nullopt, std::nullopt, text};
    if (!parts.file.empty() || !parts.reason.empty()) {
        problem.file = parts.file;
        problem.reason = parts.reason.English();
    }
    return problem;
}

// 64-bit FNV-1a: the same name on every machine and in every version.
std::uint64_t PathHash(std::string_view path) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Makes folder and the folders above it that are missing, mode 0700 (as mkdir -p would,
// less the umask's say), but none inside a folder of another user.
std::optional<FileError> MakeFolders(const std::string& folder) {
    std::vector<std::string> missing;
    std::string path = folder;
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return platform::ErrnoError(path, errno);
        missing.push_back(path);
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            path = "/";
            if (stat(path.c_str(), &st) != 0) return platform::ErrnoError(path, errno);
            break;
        }
        path.resize(slash);
    }
    if (!S_ISDIR(st.st_mode)) return platform::ErrnoError(path, ENOTDIR);
    // The first folder that exists must be the user's own when something is made in it, and
    // the report folder itself must be.
    if (st.st_uid != geteuid() && (!missing.empty() || path == folder)) {
        return FileError{path,
                         Reason(platform::kOtherUsersFolder, {{"uid", std::to_string(st.st_uid)}})};
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            return platform::ErrnoError(*it, errno);
        }
    }
    return std::nullopt;
}

// The bytes of a report file, and the attribute its writer gave it (empty without one).
template <typename Bytes>
std::optional<FileError> ReadReportBytes(const std::string& path, Bytes* bytes,
                                         std::string* attribute) {
    FileByteSource source;
    if (std::optional<FileError> error = source.Open(path)) return error;
    if (static_cast<std::uint64_t>(source.Size()) > kReportReadLimit) {
        return FileError{path, kReportTooLarge};
    }
    if (attribute != nullptr) {
        char value[64];
        const ssize_t n = fgetxattr(source.fd(), kReportAttribute, value, sizeof value);
        attribute->assign(value, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    // Read straight into the string: a report is megabytes, read once per run.
    std::size_t filled = 0;
    bytes->resize(static_cast<std::size_t>(source.Size()) + 1);
    for (;;) {
        if (filled == bytes->size()) {
            if (bytes->size() > kReportReadLimit) return FileError{path, kReportTooLarge};
            bytes->resize(std::min(bytes->size() * 2, kReportReadLimit + 1));
        }
        const std::int64_t n = source.Read(bytes->data() + filled, bytes->size() - filled);
        if (n < 0) return FileError{path, source.Error()};
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes->resize(filled);
    if (filled > kReportReadLimit) return FileError{path, kReportTooLarge};
    return std::nullopt;
}

// The runs of a report's bytes that belong to origin_file, newest first.
std::optional<FileError> ParseRecords(const std::string& path, std::string_view bytes,
                                      const std::string& origin_file,
                                      std::vector<RunRecord>* runs) {
    // A value of another type than ours makes the library throw: such a file is none of ours.
    try {
        const json report = json::parse(bytes, nullptr, false);
        const auto format = report.is_object() ? report.find(kFormatKey) : report.end();
        const auto list = report.is_object() ? report.find("runs") : report.end();
        if (format == report.end() || *format != kFormat || list == report.end() ||
            !list->is_array()) {
            return FileError{path, kNotAReport};
        }
        for (const json& object : *list) {
            RunRecord record;
            if (!RecordFromJson(object, &record)) {
                runs->clear();
                return FileError{path, kNotAReport};
            }
            // Another origin file whose path hashes alike would not be this one's.
            if (record.origin_file == AsStored(origin_file)) runs->push_back(std::move(record));
        }
    } catch (const json::exception&) {
        runs->clear();
        return FileError{path, kNotAReport};
    }
    return std::nullopt;
}

// The runs of a report file that belong to origin_file, newest first.
std::optional<FileError> ReadRecordFile(const std::string& path, const std::string& origin_file,
                                        std::vector<RunRecord>* runs) {
    std::string bytes;
    if (std::optional<FileError> error = ReadReportBytes(path, &bytes, nullptr)) return error;
    return ParseRecords(path, bytes, origin_file, runs);
}

// The attribute a report gets from its writer: the size and a hash of its bytes. A report
// that still has them is the one KeepRunRecord wrote, byte for byte, so its runs are taken
// over as they stand instead of being read and written again (tens of milliseconds per
// megabyte). A report edited by hand, copied without it, or on a file system without
// attributes, is read as before.
class ContentHash {
public:
    void Add(std::string_view bytes) {
        size_ += bytes.size();
        if (held_ > 0) {
            const std::size_t n = std::min(bytes.size(), 8 - held_);
            std::memcpy(word_ + held_, bytes.data(), n);
            held_ += n;
            bytes.remove_prefix(n);
            if (held_ < 8) return;
            Mix(word_);
            held_ = 0;
        }
        for (; bytes.size() >= 8; bytes.remove_prefix(8)) Mix(bytes.data());
        std::memcpy(word_, bytes.data(), bytes.size());
        held_ = bytes.size();
    }
    // "1 <size> <hash>": the form of the attribute.
    std::string Attribute() const {
        std::uint64_t word = 0;
        std::memcpy(&word, word_, held_);
        std::uint64_t h = (h_ ^ word ^ size_) * 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 32;
        char value[64];
        const int n = std::snprintf(value, sizeof value, "1 %zu %016llx", size_,
                                    static_cast<unsigned long long>(h));
        return std::string(value, static_cast<std::size_t>(n));
    }

private:
    void Mix(const char* p) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h_ = (h_ ^ word) * 0xff51afd7ed558ccdull;
        h_ ^= h_ >> 29;
    }
    std::uint64_t h_ = 0x9e3779b97f4a7c15ull;
    std::size_t size_ = 0;
    char word_[8] = {};
    std::size_t held_ = 0;
};

std::string ReportAttribute(std::string_view bytes) {
    ContentHash hash;
    hash.Add(bytes);
    return hash.Attribute();
}

// The end of the JSON string whose opening quote is at bytes[at]: the index past its
// closing quote, or npos.
std::size_t StringEnd(std::string_view bytes, std::size_t at) {
    // A quote ends the string unless an odd run of backslashes stands before it; memchr
    // steps over the texts far faster than a look at every byte.
    for (std::size_t i = at + 1; i < bytes.size();) {
        const void* quote = std::memchr(bytes.data() + i, '"', bytes.size() - i);
        if (quote == nullptr) return std::string_view::npos;
        const std::size_t q =
            static_cast<std::size_t>(static_cast<const char*>(quote) - bytes.data());
        std::size_t backslashes = 0;
        while (q - backslashes > at + 1 && bytes[q - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return q + 1;
        i = q + 1;
    }
    return std::string_view::npos;
}

// The end of the object or array that opens at bytes[at]: the index past it, or npos.
std::size_t ValueEnd(std::string_view bytes, std::size_t at) {
    std::size_t depth = 0;
    for (std::size_t i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            i = StringEnd(bytes, i);
            if (i == std::string_view::npos) return i;
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// A run of a report this program wrote: its JSON as it stands, and what keeping it needs.
struct WrittenRun {
    std::string_view text;
    std::string origin_file;
    bool replaced = false;
};

// The runs of a report as KeepRunRecord lays it out (each run's object begins with its
// time, its origin file and whether it replaced it); false for any other layout.
bool SplitWrittenReport(std::string_view bytes, std::vector<WrittenRun>* runs) {
    const std::string head =
        std::string("{\"") + kFormatKey + "\":" + std::to_string(kFormat) + ",\"runs\":[";
    constexpr std::string_view kTail = "]}\n";
    if (bytes.size() < head.size() + kTail.size() || bytes.substr(0, head.size()) != head ||
        bytes.substr(bytes.size() - kTail.size()) != kTail) {
        return false;
    }
    const std::string_view list =
        bytes.substr(head.size(), bytes.size() - head.size() - kTail.size());
    std::size_t at = 0;
    while (at < list.size()) {
        if (at > 0 && list[at++] != ',') return false;
        const std::size_t end = at < list.size() && list[at] == '{' ? ValueEnd(list, at) : at;
        if (end == std::string_view::npos || end == at) return false;
        WrittenRun run;
        run.text = list.substr(at, end - at);
        constexpr std::string_view kTime = "{\"time\":";
        constexpr std::string_view kOrigin = ",\"origin_file\":";
        constexpr std::string_view kReplaced = ",\"replaced\":";
        std::string_view rest = run.text;
        if (rest.substr(0, kTime.size()) != kTime) return false;
        const std::size_t time_end = StringEnd(rest, kTime.size());
        if (time_end == std::string_view::npos) return false;
        rest.remove_prefix(time_end);
        if (rest.substr(0, kOrigin.size()) != kOrigin) return false;
        const std::size_t origin_end = StringEnd(rest, kOrigin.size());
        if (origin_end == std::string_view::npos) return false;
        run.origin_file = json::parse(rest.substr(kOrigin.size(), origin_end - kOrigin.size()))
                              .get<std::string>();
        rest.remove_prefix(origin_end);
        if (rest.substr(0, kReplaced.size()) != kReplaced) return false;
        rest.remove_prefix(kReplaced.size());
        if (rest.substr(0, 5) == "true,") {
            run.replaced = true;
        } else if (rest.substr(0, 6) != "false,") {
            return false;
        }
        runs->push_back(std::move(run));
        at = end;
    }
    return true;
}

}  // namespace

RunRecord RecordOfRun(const RunOutcome& outcome, std::optional<RunChanges> changes,
                      const std::string& origin_file) {
    RunRecord record;
    record.time = NowUtc();
    record.origin_file = RealOriginFile(origin_file);
    record.replaced = outcome.origin_file_written;
    record.dry_run = outcome.dry_run_complete;
    if (outcome.origin_file_written || outcome.dry_run_complete) {
        record.count = outcome.new_origins;
        record.changes = std::move(changes);
    }
    const std::size_t kept = std::min(outcome.warnings.size(), outcome.warning_parts.size());
    for (std::size_t i = 0; i < kept; ++i) {
        if (i == outcome.error_index) continue;
        record.warnings.push_back(ProblemOf(outcome.warnings[i], outcome.warning_parts[i]));
    }
    record.omitted_warnings = static_cast<std::int64_t>(outcome.omitted_warnings);
    if (!outcome.error.empty()) record.error = ProblemOf(outcome.error, outcome.error_parts);
    return record;
}

std::string RunRecordJson(const RunRecord& record, bool with_texts) {
    const JsonMemoryReserve reserve;
    return Dump(RecordObject(record, with_texts));
}

std::optional<FileError> ReportFolder(bool make, std::string* folder) {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        state = xdg;
    } else {
        const std::string home = platform::HomeFolder();
        if (home.empty()) {
            *folder = "~/.local/state/quarnel";
            return FileError{*folder, platform::kNoHomeFolder};
        }
        state = home + "/.local/state";
    }
    *folder = state + "/quarnel";
    return make ? MakeFolders(*folder) : std::nullopt;
}

std::string RealOriginFile(const std::string& origin_file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(origin_file, ec);
    if (ec) return origin_file;
    const fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : real.string();
}

std::string ReportFileOf(const std::string& folder, const std::string& origin_file) {
    const std::string real = RealOriginFile(origin_file);
    std::string readable = fs::path(real).filename().string().substr(0, 40);
    for (char& c : readable) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) c = '_';
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(PathHash(real)));
    return folder + "/" + readable + "-" + hash + ".json";
}

namespace {

std::optional<FileError> KeepRunRecordIn(const std::string& path, RunRecord record) {
    const JsonMemoryReserve reserve;
    // The older runs: as written, when the report is still the one this program wrote last,
    // else read. A report that cannot be read (cut, or written by hand) is started afresh: it
    // is only a record, and the run must not fail for it.
    ReportBytes bytes;
    std::string attribute;
    std::vector<WrittenRun> written;
    std::vector<RunRecord> read;
    std::error_code ec;
    if (fs::exists(path, ec) && !ReadReportBytes(path, &bytes, &attribute)) {
        bool taken = false;
        if (attribute == ReportAttribute(bytes)) {
            try {
                taken = SplitWrittenReport(bytes, &written);
            } catch (const json::exception&) {
            }
            const std::string stored = AsStored(record.origin_file);
            std::erase_if(written,
                          [&stored](const WrittenRun& run) { return run.origin_file != stored; });
        }
        if (!taken) {
            written.clear();
            (void)ParseRecords(path, bytes, record.origin_file, &read);
        }
    }
    const std::size_t older = written.size() + read.size();  // one of them is empty
    const auto replaced = [&](std::size_t i) {
        return i < written.size() ? written[i].replaced : read[i].replaced;
    };

    // The warnings beyond their share are only counted.
    std::size_t warning_bytes = 0;
    for (std::size_t i = 0; i < record.warnings.size(); ++i) {
        warning_bytes += Dump(ProblemJson(record.warnings[i])).size() + 1;
        if (warning_bytes > kReportWarningBytes) {
            record.omitted_warnings += static_cast<std::int64_t>(record.warnings.size() - i);
            record.warnings.resize(i);
            break;
        }
    }

    // The report is put together from each run's JSON, made once: the objects are compact,
    // so the whole is their texts within the report's own, as a dump of it would give. The
    // runs taken over as written stay where they were read.
    const std::string head =
        std::string("{\"") + kFormatKey + "\":" + std::to_string(kFormat) + ",\"runs\":[";
    constexpr std::string_view kTail = "]}\n";
    std::deque<ReportBytes> made;  // the runs' texts made here; they stay in place
    std::vector<std::string_view> parts;
    made.push_back(RecordText(record));
    parts.push_back(made.back());
    std::size_t size = head.size() + parts.back().size() + kTail.size();
    bool replacing_kept = record.replaced;
    for (std::size_t i = 0; i < older; ++i) {
        const bool wanted = parts.size() < kKeptRuns || (replaced(i) && !replacing_kept);
        if (!wanted) continue;
        std::string_view part;
        if (i < written.size()) {
            part = written[i].text;
        } else {
            made.push_back(RecordText(read[i]));
            part = made.back();
        }
        if (size + part.size() + 1 > kReportFileBytes) break;  // with its comma
        size += part.size() + 1;
        replacing_kept = replacing_kept || replaced(i);
        parts.push_back(part);
        if (parts.size() >= kKeptRuns && replacing_kept) break;
    }
    read.clear();
    ContentHash hash;
    const auto each_piece = [&](const auto& take) {
        take(std::string_view(head));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) take(std::string_view(","));
            take(parts[i]);
        }
        take(kTail);
    };
    each_piece([&hash](std::string_view piece) { hash.Add(piece); });
    // A harvest killed while it wrote the report left its new file; this one's claim on the
    // origin file keeps every other writer of the report away.
    static_cast<void>(platform::RemoveStaleTempFiles(path));
    platform::AtomicFileWriter writer;
    if (std::optional<FileError> error = writer.Open(path)) return error;
    writer.SetAttribute(kReportAttribute, hash.Attribute());
    each_piece([&writer](std::string_view piece) { writer.Write(piece); });
    return writer.Commit();
}

}  // namespace

std::optional<FileError> KeepRunRecord(RunRecord record) {
    std::string folder;
    if (std::optional<FileError> error = ReportFolder(true, &folder)) return error;
    const std::string path = ReportFileOf(folder, record.origin_file);
    try {
        return KeepRunRecordIn(path, std::move(record));
    } catch (const std::bad_alloc&) {
        return FileError{path, Reason::System(ENOMEM)};
    }
}

RunRecords ReadRunRecords(const std::string& origin_file) {
    RunRecords records;
    std::string folder;
    if (std::optional<FileError> error = ReportFolder(false, &folder)) {
        records.error = std::move(error);
        return records;
    }
    records.file = ReportFileOf(folder, origin_file);
    struct stat st {};
    if (stat(records.file.c_str(), &st) != 0 && errno == ENOENT) return records;
    const JsonMemoryReserve reserve;
    records.error = ReadRecordFile(records.file, RealOriginFile(origin_file), &records.runs);
    return records;
}

const RunRecord* LastReplacingRun(const RunRecords& records) {
    for (const RunRecord& run : records.runs) {
        if (run.replaced) return &run;
    }
    return nullptr;
}

void NoteRunChanges(const StringList& texts, std::span<const ExclusionEntry> rules) {
    RunChangesCollector collector(kReportTextBytes);
    if (TellRunChanges(texts, Quarn.OriginFileName, rules, collector)) {
        Quarn.LastRunChanges.Set(collector.Take());
    }
}

void KeepReportOfRun() {
    if (Quarn.DryRun || Quarn.OriginFileName.empty()) return;
    const RunOutcome outcome = Quarn.LastRunOutcome.Get();
    // A run stopped before it replaced the origin file did nothing to report; one whose stop
    // came too late did.
    if (!outcome.origin_file_written && platform::StopRequested()) return;
    std::optional<FileError> error;
    try {
        RunRecord record =
            RecordOfRun(outcome, Quarn.LastRunChanges.TakeForReport(), Quarn.OriginFileName);
        error = KeepRunRecord(std::move(record));
    } catch (const std::exception& e) {
        error = FileError{Quarn.OriginFileName, Reason::Verbatim(e.what())};
    }
    if (!error) return;
    const std::string text =
        Fill(Tr(kReportNotWritten), {{"file", error->file}, {"reason", error->reason.Shown()}});
    Quarn.LastRunOutcome.AddWarning(text, *error);
}

}  // namespace quarnel
