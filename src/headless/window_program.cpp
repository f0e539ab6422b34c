#include "headless/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "headless/output.h"
#include "platform/catalogue.h"
#include "platform/file_error.h"
#include "settings/settings.h"

namespace quarnel {

namespace {

constexpr char kWindowProgramName[] = "quarnel-window";

inline constexpr Msg kNoWindowProgram =
    Msg("the window program ({program}) is not installed; use --harvest to harvest without a "
        "window");
inline constexpr Msg kCannotStartWindow =
    Msg("cannot start the window program {program}: {reason}");

bool IsProgram(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindWindowProgram(const std::string& relative_from_bindir) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path folder = self.parent_path();
    if (IsProgram(folder / kWindowProgramName)) return (folder / kWindowProgramName).string();
    if (!relative_from_bindir.empty()) {
        const std::filesystem::path installed = (folder / relative_from_bindir).lexically_normal();
        if (IsProgram(installed)) return installed.string();
    }
    return {};
}

int StartWindowProgram(int argc, char** argv, bool profile_given,
                       const std::string& relative_from_bindir) {
    const std::string program = FindWindowProgram(relative_from_bindir);
    if (program.empty()) {
        Complain(Fill(Tr(kNoWindowProgram), {{"program", kWindowProgramName}}));
        return 2;
    }
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.push_back(program);
    if (!profile_given) {
        if (const std::string profile = DefaultProfilePath(); !profile.empty()) {
            // Right after the program's name: before a "--" that would make it an operand.
            args.insert(args.begin() + 1, {"--profile", profile});
        }
    }
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    execv(program.c_str(), pointers.data());
    const int error = errno;
    Complain(Fill(Tr(kCannotStartWindow),
                  {{"program", program}, {"reason", platform::Reason::System(error).Shown()}}));
    return 2;
}

}  // namespace quarnel
