#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/distinct_texts.h"
#include "engine/info_handle.h"
#include "engine/line_reader.h"
#include "engine/string_list.h"
#include "platform/semaphores.h"

namespace quarnel {

inline constexpr std::string_view kOriginPrefix = " * Origin: ";

// Strips the trailing network address in parentheses. Positions count from 1, n = length:
// the last "(" in positions 2..n-2 starts the address; blanks and 0xFF bytes just before it
// go with it. Without such a "(" the whole text is removed (result empty).
void CutOriginAddress(std::string& text);

// Where a read of a message base publishes its progress.
class MsgBaseProgress {
public:
    virtual ~MsgBaseProgress() = default;
    // The file is open; its batches follow. Called while the read holds the resource mutex
    // (or failed to take it: the work goes on).
    virtual void Opened(const std::string& file_name) = 0;
    // After each batch: position is what the lines read so far consumed, size the file's
    // size at the open, batch_bytes what this batch consumed. Publishes under mutex, the
    // resource mutex as the read opened it, and shows the return codes of its calls on info.
    virtual void BatchRead(TInfoHandle& info, platform::HMTX mutex, std::int64_t position,
                           std::int64_t size, std::int64_t batch_bytes) = 0;
    // The open failed for want of a descriptor (EMFILE, ENFILE). True when one may have come
    // free meanwhile (another read closed its file) and the open is to be tried again; false
    // makes the failure the file's. A read alone frees no descriptor: false.
    virtual bool DescriptorFreed() { return false; }
};

// The run's own: CurrentFile, FilePercent and BytesRead.
MsgBaseProgress& RunProgress();

// CurrentFile's form of a file name: the name as it is on disk. Capitals, as once shown,
// name another file on a Linux file system.
std::string CurrentFileText(std::string file_name);
// FilePercent after position bytes of size: whole percent, 0 for an empty file, 0..100.
std::uint8_t FilePercentOf(std::int64_t position, std::int64_t size);
// The texts a read shows on every untroubled run ("Reading from message base" ...), as opposed to
// those that report a failure.
bool IsRoutineReadText(std::string_view text);

// Reads one message-base file as text lines in batches of 250 (each line cut to 80 bytes),
// appends the origin texts of each batch to list in reverse line order, and keeps
// CurrentFile, FilePercent and BytesRead current under the resource mutex, once per batch,
// with a pause of QuarnDelay after each batch. Reports on InfoHandle2. A file that cannot
// be opened or read contributes what was read before the failure and shows a text with
// its name; it never throws. Returns early (at a batch boundary) when a forced end of the
// thread is requested.
//
// The file is only read, under a shared read lock (FileByteSource::OpenLocked: a program
// writing the base keeps it away for at most kReadLockWaitMs, then the base is given up),
// up to the size it had when the lock was taken, so a file that grows meanwhile still comes
// to an end and FilePercent stays within 0..100; one that shrinks ends early. Only a regular
// file is read. Failures show "Fehler beim Lesen von <file>: <reason>" as the last text.
void ReadMsgBase(const std::string& file_name, StringList& list);

// The same read, for the harvest: the texts go to texts in the same order, where a text
// already held costs no memory, and the read reports on info and publishes through
// progress. Several reads may run at once on different threads, each with its own texts,
// info and progress.
void ReadMsgBase(const std::string& file_name, DistinctTexts& texts, TInfoHandle& info,
                 MsgBaseProgress& progress);

// ReadMsgBase from the open file on: source is open, size is the file's size at the open,
// file_name names it in CurrentFile and in the texts. Closes source when done. For callers
// (tests) that bring their own byte source: short reads, a read error after N bytes.
void ReadOpenMsgBase(const std::string& file_name, ByteSource& source, std::int64_t size,
                     StringList& list);

}  // namespace quarnel
