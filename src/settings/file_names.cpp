/*
 * Turns file names from the settings into absolute paths. A relative system directory is appended
 * to the profile's folder, and a relative settings name is appended to that system directory. Only
 * "." parts are removed from the result. AbsoluteName instead tidies a name the user typed, and
 * keeps the tidy form only when the file system confirms it names the same file.
 */
#include "settings/file_names.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

bool Absolute(const std::string& name) { return !name.empty() && name.front() == '/'; }

// The path without its "." parts ("/a/./b/" is "/a/b/"). Only those go: a ".." after a link
// leads elsewhere than its text says, a "." never does.
std::string WithoutDotParts(const std::string& path) {
    std::string tidy;
    std::size_t start = 0;
    // Walks the path one part at a time and copies every part except "." with its following slash.
    // For example, "/a/./b/" gives the parts "", "a", ".", "b", "", which yield "/a/b/".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part != ".") {
            tidy += part;
            if (end < path.size()) tidy += '/';
        } else if (end == path.size() && !tidy.empty() && tidy.back() != '/') {
            tidy += '/';
        }
        start = end + 1;
    }
    // A path made only of "." parts, such as ".", tidies to nothing, so it is returned unchanged.
    return tidy.empty() ? path : tidy;
}

// "q.INI" gives the current folder, "/etc/q.INI" gives "/etc/", and "cfg/q.INI" gives the current
// folder plus "cfg/". Without a readable current folder the result is "/".
std::string ProfileFolder(const std::string& profile_path) {
    if (!profile_path.empty()) {
        const std::size_t slash = profile_path.find_last_of('/');
        if (slash == std::string::npos) return WithSlash(ProfileFolder({}));
        if (Absolute(profile_path)) return profile_path.substr(0, slash + 1);
        return WithSlash(ProfileFolder({})) + profile_path.substr(0, slash + 1);
    }
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return ec ? std::string("/") : WithSlash(current.string());
}

}  // namespace

std::string SystemDirectory(const std::string& sys_dir, const std::string& profile_path) {
    if (Absolute(sys_dir)) return WithSlash(sys_dir);
    const std::string folder = ProfileFolder(profile_path);
    // With folder "/home/u/" and sys_dir "./data", the result is "/home/u/data/".
    return sys_dir.empty() ? folder : WithoutDotParts(WithSlash(folder + sys_dir));
}

std::string ResolveSettingsName(const std::string& name, const std::string& sys_dir,
                                const std::string& profile_path) {
    if (name.empty() || Absolute(name)) return name;
    return WithoutDotParts(SystemDirectory(sys_dir, profile_path) + name);
}

std::string AbsoluteName(const std::string& name) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    if (ec) return {};
    const fs::path normal = absolute.lexically_normal();
    const fs::path meant = fs::weakly_canonical(absolute, ec);
    // If the lexically tidied name resolves to a different file than the raw name, for example
    // because of ".." after a link, the untidied absolute name is kept.
    if (ec || fs::weakly_canonical(normal, ec) != meant || ec) return absolute.string();
    return normal.string();
}

}  // namespace quarnel
