#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/line_reader.h"
#include "engine/string_list.h"

namespace quarnel {

inline constexpr std::string_view kOriginPrefix = " * Origin: ";

// Strips the trailing network address in parentheses. Positions count from 1, n = length:
// the last "(" in positions 2..n-2 starts the address; blanks and 0xFF bytes just before it
// go with it. Without such a "(" the whole text is removed (result empty).
void CutOriginAddress(std::string& text);

// Reads one message-base file as text lines in batches of 250 (each line cut to 80 bytes),
// appends the origin texts of each batch to list in reverse line order, and keeps
// CurrentFile, FilePercent and BytesRead current under the resource mutex, once per batch,
// with a pause of QuarnDelay after each batch. Reports on InfoHandle2. Runs on the harvest
// worker's thread. A file that cannot be opened or read contributes what was read before
// the failure and shows a text with its name; it never throws. Returns early (at a batch
// boundary) when a forced end of the thread is requested.
//
// The file is only read, under a shared read lock (FileByteSource::OpenLocked: a program
// writing the base keeps it away for at most kReadLockWaitMs, then the base is given up),
// up to the size it had when the lock was taken, so a file that grows meanwhile still comes
// to an end and FilePercent stays within 0..100; one that shrinks ends early. Only a regular
// file is read. Failures show "Fehler beim Lesen von <file>: <reason>" as the last text.
void ReadMsgBase(const std::string& file_name, StringList& list);

// ReadMsgBase from the open file on: source is open, size is the file's size at the open,
// file_name names it in CurrentFile and in the texts. Closes source when done. For callers
// (tests) that bring their own byte source: short reads, a read error after N bytes.
void ReadOpenMsgBase(const std::string& file_name, ByteSource& source, std::int64_t size,
                     StringList& list);

}  // namespace quarnel
