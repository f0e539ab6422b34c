#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_error.h"

namespace quarnel::platform {

// What a file is, as far as telling "the same file, unchanged" goes: device and inode name
// the file, size and modification time (with nanoseconds) its content.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
    bool SameFileAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

std::optional<FileIdentity> IdentityOf(int fd);
// Follows symbolic links; nullopt when nothing (or nothing that can be looked at) is there.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);
// The entry itself, a symbolic link not followed.
std::optional<FileIdentity> IdentityOfEntry(const std::string& path);
// The same for the entry name in the folder open as dir_fd.
std::optional<FileIdentity> IdentityOfEntryAt(int dir_fd, const std::string& name);

// Opens a file that is read whole. Only a regular file is opened: a directory gives EISDIR,
// a device, FIFO or socket kNotRegularFile, and none of them is opened
// for longer than it takes to look (a FIFO without a writer does not block). On success
// *fd is a blocking descriptor (close-on-exec) that the caller closes. On a failure
// *error_number (when given) is the errno of the call that failed, 0 for our own reasons.
std::optional<FileError> OpenRegularFile(const std::string& path, int* fd,
                                         int* error_number = nullptr);

// True for the errors of an open that lacks a descriptor (EMFILE, ENFILE): another open
// may succeed once some file is closed.
bool OutOfDescriptors(int error_number);

// How many descriptors this process may still open under its limit (RLIMIT_NOFILE), counted
// up to enough: a process far from its limit gets enough without a look at every number.
std::size_t FreeDescriptors(std::size_t enough);

// The file that writing path replaces: every symbolic link on the way is followed, except
// one that lies in a world-writable sticky folder (such as /tmp) and belongs neither to the
// running user nor to the folder's owner. That is the rule Linux applies with
// protected_symlinks, which a program resolving links itself would otherwise get around:
// another user could aim a write anywhere by planting a link. A process running as root
// follows root's links alone (kRootLinkRule): a link in a folder another user keeps is that
// user's to aim, at any file root may write. A link that dangles gives the
// path it points to (writing creates that file). The result is absolute; relative names are
// taken from the current folder. Errors name path as the caller gave it.
std::optional<FileError> ResolveWriteTarget(const std::string& path, std::string* target);

// A write may replace target (a resolved path, see above) only when it is a regular file or
// does not exist: a directory gives EISDIR, a device, FIFO or socket kNotRegularFile. *exists tells
// which of the two it is. Errors name path.
std::optional<FileError> CheckWriteTarget(const std::string& path, const std::string& target,
                                          bool* exists);

// Opens dir, a folder as ResolveWriteTarget's result names it (absolute, no link, "." or
// "..", ending in '/'), for the work done in it after the checks: -1 with errno set on a
// failure, ELOOP when the folder opened is not the one found there, as when another user
// put a link in place of a folder of the path after the checks. The kernel's name of the
// open folder (/proc/self/fd) tells; where /proc is missing, nothing can be told. A folder
// that may not be listed is opened as a path alone: names can be made and renamed in it, but
// it cannot be synced or read.
int OpenFolderAsFound(const std::string& dir);

// For a process running as root (euid 0): whether the file open as fd, reached as path, may
// decide what root does, as a settings profile decides where root writes. Refused, with a
// reason that says why and what to do: a file that another user owns or that others or a
// group other than root's may write (or anyone its access control list lets write), or a
// path through a symbolic link that another user owns.
// nullopt when the file may be used, and always when the process does not run as root.
std::optional<FileError> CheckTrustedByRoot(const std::string& path, int fd);

// The reason ResolveWriteTarget gives for a link it does not follow.
inline constexpr Msg kForeignLink = Msg("a link of another user in a folder anyone may write");

}  // namespace quarnel::platform
