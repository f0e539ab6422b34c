/*
 * Gives a test process its own temporary folder, one subfolder for each variable in kOwnFolders,
 * and the test language, and lets a test check that these still hold. IsolateTestEnvironment makes
 * the folder with mkdtemp and records it with the pid. It then registers the folder's removal at
 * exit and sets the variables. EnvironmentProblems compares the environment and the folders with
 * what that call set.
 */
#include "test_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarnel::test {
namespace {

namespace fs = std::filesystem;

// The folder of this process; removed at exit by the process that made it, never by a child
// that inherited the variable. Never destroyed: the exit handler that removes it may run
// after the static objects are gone.
const std::string* own_folder = nullptr;
// The pid that made own_folder; only that process removes it.
pid_t own_pid = 0;

void RemoveOwnFolder() {
    // A forked child inherits own_folder but has another pid, so it returns without removing its
    // parent's folder.
    if (own_folder == nullptr || getpid() != own_pid) return;
    std::error_code ec;
    // The error_code form keeps an exit handler from throwing.
    fs::remove_all(*own_folder, ec);
}

[[noreturn]] void Fail(const std::string& what) {
    // errno is read here, so Fail must be called right after the failing call.
    std::fprintf(stderr, "test environment: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> LanguageVariables(const std::string& locale) {
    std::string language = locale;
    const std::size_t dot = language.find('.');
    // The text from the dot up to '@', or to the end when there is none, is erased. find gives
    // npos in that case, and erase clamps the count. "de_DE.UTF-8" becomes "de_DE" and
    // "sr_RS.UTF-8@latin" becomes "sr_RS@latin".
    if (dot != std::string::npos) language.erase(dot, language.find('@', dot) - dot);
    return {{"LANGUAGE", language}, {"LC_ALL", locale}, {"LANG", locale}};
}

std::vector<std::string> LanguageVariablesToRemove() {
    return {"LC_CTYPE",    "LC_NUMERIC",   "LC_TIME",        "LC_COLLATE",
            "LC_MONETARY", "LC_MESSAGES",  "LC_PAPER",       "LC_NAME",
            "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
}

void IsolateTestEnvironment() {
    // A second call keeps the first folder and changes nothing.
    if (own_folder != nullptr) return;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    // If the system's temporary folder cannot be found, /tmp is used.
    std::string pattern = ((ec ? fs::path("/tmp") : temp) / "quarnel-test-env-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp " + pattern);
    own_folder = new std::string(pattern);
    own_pid = getpid();
    // Registered only after own_folder and own_pid are set, so the handler finds both.
    std::atexit(RemoveOwnFolder);
    for (const auto& [variable, folder] : kOwnFolders) {
        const std::string path = *own_folder + "/" + folder;
        // Each subfolder is new inside a fresh folder, with mode 0700 as XDG_RUNTIME_DIR requires.
        if (mkdir(path.c_str(), 0700) != 0) Fail("mkdir " + path);
        setenv(variable, path.c_str(), 1);
    }
    for (const auto& [name, value] : LanguageVariables(kTestLocale))
        setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : LanguageVariablesToRemove()) unsetenv(name.c_str());
}

std::string EnvironmentProblems() {
    std::string problems;
    // Without the isolation there is nothing to compare against.
    if (own_folder == nullptr) return "IsolateTestEnvironment was not called\n";
    for (const auto& [variable, folder] : kOwnFolders) {
        const char* value = std::getenv(variable);
        const std::string expected = *own_folder + "/" + folder;
        struct stat st {};
        if (value == nullptr || value != expected) {
            problems += std::string(variable) + "=" + (value ? value : "(unset)") + ", not " +
                        expected + "\n";
        } else if (stat(value, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
                   (st.st_mode & 07777) != 0700) {
            // The value is right, but the folder is missing, is not a folder, belongs to another
            // user, or has bits beyond 0700, setuid and sticky included.
            problems += expected + " is no folder of this user's alone\n";
        }
    }
    for (const auto& [name, value] : LanguageVariables(kTestLocale)) {
        const char* actual = std::getenv(name.c_str());
        if (actual == nullptr || actual != value) {
            problems += name + "=" + (actual ? actual : "(unset)") + ", not " + value + "\n";
        }
    }
    for (const std::string& name : LanguageVariablesToRemove()) {
        // Any remaining LC_ variable could override LC_ALL's absence in a child, so each one still
        // set is a problem.
        if (std::getenv(name.c_str()) != nullptr) problems += name + " is set\n";
    }
    return problems;
}

}  // namespace quarnel::test
