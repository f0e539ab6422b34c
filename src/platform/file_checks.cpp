#include "platform/file_checks.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

namespace {

// Linux gives up after 40 links in one lookup (ELOOP); so do we.
constexpr int kMaxLinks = 40;

// Why a process running as root refuses a file: {user} the owner ("sysop (uid 1000)"), {link}
// the link's name, {mode} the file's mode in octal. Each says the rule and what to do.
inline constexpr Msg kTrustedLinkRefused =
    Msg("reached through the link {link} of {user}: as root, quarnel takes no settings that "
        "another user could change, since they decide where root writes; run the job as that "
        "user");
inline constexpr Msg kWrittenLinkRefused =
    Msg("reached through the link {link} of {user}: as root, quarnel follows no link of another "
        "user to a file it writes, since its owner could aim it at any file; run the job as "
        "that user");
inline constexpr Msg kOwnedByOther =
    Msg("owned by {user}: as root, quarnel takes no settings that another user could change, "
        "since they decide where root writes; run the job as that user");
inline constexpr Msg kWritableByOthers =
    Msg("writable by group or others (mode {mode}): as root, quarnel takes no settings that "
        "another user could change, since they decide where root writes; make it writable by "
        "root alone, or run the job as the user who keeps it");
inline constexpr Msg kWritableByOthersListed =
    Msg("writable by group or others (mode {mode}, with an access control list): as root, "
        "quarnel takes no settings that another user could change, since they decide where root "
        "writes; make it writable by root alone, or run the job as the user who keeps it");

FileIdentity FromStat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The reason a file of this type is not read or written whole; none for a regular file.
std::optional<Reason> NotRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return Reason::System(EISDIR);
    return Reason(kNotRegularFile);
}

void PushComponents(std::string_view path, std::deque<std::string>* pending) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    pending->insert(pending->begin(), parts.begin(), parts.end());
}

// The protected_symlinks rule for a link whose owner is link_owner, found in dir.
bool MayFollow(uid_t link_owner, const std::string& dir) {
    struct stat st {};
    if (stat(dir.empty() ? "/" : dir.c_str(), &st) != 0) return false;
    const bool sticky_world_writable = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !sticky_world_writable || link_owner == geteuid() || link_owner == st.st_uid;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return FromStat(st);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    return FromStat(st);
}

std::optional<FileIdentity> IdentityOfEntry(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FromStat(st);
}

std::optional<FileIdentity> IdentityOfEntryAt(int dir_fd, const std::string& name) {
    // No descriptor of its own: a writer at the open-file limit still tells its new file.
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FromStat(st);
}

std::optional<FileError> OpenRegularFile(const std::string& path, int* fd, int* error_number) {
    *fd = -1;
    int ignored = 0;
    int& failure = error_number != nullptr ? *error_number : ignored;
    failure = 0;
    // Looked at before the open, so that no device is opened at all (opening some has effects
    // of its own); looked at again after it, in case the name changed in between.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        failure = errno;
        return ErrnoError(path, failure);
    }
    if (auto reason = NotRegularReason(st.st_mode)) return FileError{path, *reason};
    const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        failure = errno;
        return ErrnoError(path, failure);
    }
    if (fstat(opened, &st) != 0) {
        failure = errno;
        close(opened);
        return ErrnoError(path, failure);
    }
    if (auto reason = NotRegularReason(st.st_mode)) {
        close(opened);
        return FileError{path, *reason};
    }
    const int flags = fcntl(opened, F_GETFL);
    if (flags != -1) static_cast<void>(fcntl(opened, F_SETFL, flags & ~O_NONBLOCK));
    *fd = opened;
    return std::nullopt;
}

bool OutOfDescriptors(int error_number) { return error_number == EMFILE || error_number == ENFILE; }

std::size_t FreeDescriptors(std::size_t enough) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return enough;
    // Every number below the limit that holds no descriptor can take one.
    std::size_t free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && free < enough; ++fd) {
        if (fd > static_cast<rlim_t>(INT_MAX)) return enough;
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
    }
    return free;
}

namespace {

// Resolves path as ResolveWriteTarget describes; every symbolic link on the way is first
// shown to may_follow (the link's full name, its lstat and the folder that holds it), which
// gives the reason to refuse it or nullopt.
template <typename MayFollowLink>
std::optional<FileError> Resolve(const std::string& path, std::string* target,
                                 MayFollowLink may_follow) {
    if (path.empty()) return ErrnoError(path, ENOENT);
    std::deque<std::string> pending;
    PushComponents(path, &pending);
    // resolved holds no link and no "." or "..": "" for the root, else "/a/b".
    std::string resolved;
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return ErrnoError(path, errno);
        resolved = cwd;
        if (resolved == "/") resolved.clear();
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            resolved.resize(resolved.rfind('/') == std::string::npos ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string candidate = resolved + "/" + part;
        struct stat st {};
        if (lstat(candidate.c_str(), &st) != 0) {
            // A last part that is missing is the file a write creates.
            if (errno == ENOENT && pending.empty()) {
                resolved = candidate;
                break;
            }
            return ErrnoError(path, errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (++links > kMaxLinks) return ErrnoError(path, ELOOP);
        if (std::optional<Reason> refusal = may_follow(candidate, st, resolved)) {
            return FileError{path, std::move(*refusal)};
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(candidate.c_str(), link.data(), link.size());
        if (length < 0) return ErrnoError(path, errno);
        link.resize(static_cast<std::size_t>(length));
        if (link.starts_with('/')) resolved.clear();
        PushComponents(link, &pending);
    }
    *target = resolved.empty() ? "/" : resolved;
    return std::nullopt;
}

// Whether the file open as fd has an access control list beyond its mode bits. A file
// system that cannot tell counts as having one, so that the answer never lets more in.
bool HasAccessControlList(int fd) {
    const ssize_t size = fgetxattr(fd, "system.posix_acl_access", nullptr, 0);
    if (size >= 0) return size > 0;
    return errno != ENODATA && errno != ENOTSUP;
}

// "sysop (uid 1000)", or the number alone for a user the system does not know.
std::string UserText(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    const std::string number = "uid " + std::to_string(uid);
    return entry != nullptr ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

// Root follows no link that another user owns: its owner could aim it at any file, or
// turn it there after a check. nullopt for root's own links and for every other process.
// rule: kTrustedLinkRefused or kWrittenLinkRefused.
std::optional<Reason> RootRefusesLink(const std::string& name, const struct stat& link, Msg rule) {
    if (geteuid() != 0 || link.st_uid == 0) return std::nullopt;
    return Reason(rule, {{"link", name}, {"user", UserText(link.st_uid)}});
}

}  // namespace

int OpenFolderAsFound(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not listed still takes files by name.
    if (fd < 0 && errno == EACCES) fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string opened(PATH_MAX, '\0');
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(self.c_str(), opened.data(), opened.size());
    if (length < 0) return fd;  // no /proc: nothing to tell
    opened.resize(static_cast<std::size_t>(length));
    if (opened != "/") opened += '/';
    if (opened == dir) return fd;
    close(fd);
    errno = ELOOP;
    return -1;
}

std::optional<FileError> ResolveWriteTarget(const std::string& path, std::string* target) {
    return Resolve(path, target,
                   [](const std::string& name, const struct stat& link,
                      const std::string& dir) -> std::optional<Reason> {
                       if (auto refusal = RootRefusesLink(name, link, kWrittenLinkRefused)) {
                           return refusal;
                       }
                       if (MayFollow(link.st_uid, dir)) return std::nullopt;
                       return Reason(kForeignLink);
                   });
}

std::optional<FileError> CheckTrustedByRoot(const std::string& path, int fd) {
    if (geteuid() != 0) return std::nullopt;
    std::string target;
    if (std::optional<FileError> refusal =
            Resolve(path, &target,
                    [](const std::string& name, const struct stat& link,
                       const std::string&) -> std::optional<Reason> {
                        return RootRefusesLink(name, link, kTrustedLinkRefused);
                    })) {
        return refusal;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return ErrnoError(path, errno);
    if (st.st_uid != 0) {
        return FileError{path, Reason(kOwnedByOther, {{"user", UserText(st.st_uid)}})};
    }
    // Root's own group may write it: nobody but root is in it on a sound system. With an
    // access control list the group bits are the most that any named user or group may, so
    // they no longer speak for root's group alone.
    const bool listed = (st.st_mode & S_IWGRP) != 0 && HasAccessControlList(fd);
    const bool group_may_write = (st.st_mode & S_IWGRP) != 0 && (st.st_gid != 0 || listed);
    if (group_may_write || (st.st_mode & S_IWOTH) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return FileError{
            path, Reason(listed ? kWritableByOthersListed : kWritableByOthers, {{"mode", mode}})};
    }
    return std::nullopt;
}

std::optional<FileError> CheckWriteTarget(const std::string& path, const std::string& target,
                                          bool* exists) {
    *exists = false;
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return ErrnoError(path, errno);
    }
    if (auto reason = NotRegularReason(st.st_mode)) return FileError{path, *reason};
    *exists = true;
    return std::nullopt;
}

}  // namespace quarnel::platform
