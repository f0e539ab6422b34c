#include "settings/file_names.h"

#include <filesystem>
#include <system_error>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

bool Absolute(const std::string& name) { return !name.empty() && name.front() == '/'; }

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
    return sys_dir.empty() ? folder : WithSlash(folder + sys_dir);
}

std::string ResolveSettingsName(const std::string& name, const std::string& sys_dir,
                                const std::string& profile_path) {
    if (name.empty() || Absolute(name)) return name;
    return SystemDirectory(sys_dir, profile_path) + name;
}

}  // namespace quarnel
