#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

// The folders a test process has of its own, by the variable that names each, and the name
// of each below the process's folder.
inline constexpr std::pair<const char*, const char*> kOwnFolders[] = {
    {"QUARNEL_SEM_DIR", "sem"},
    {"XDG_RUNTIME_DIR", "run"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_DATA_HOME", "data"},
    {"HOME", "home"},
};

// The language every test process and its children speak unless a test pins another: most
// tests compare the program's original German texts. The name need not be an installed
// locale; the program's choice of language does not depend on one.
inline constexpr const char* kTestLocale = "de_DE.UTF-8";

// Gives this test process folders and a language of its own, whatever the shell that started
// it exported: QUARNEL_SEM_DIR, XDG_RUNTIME_DIR (mode 0700), XDG_CONFIG_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME, XDG_DATA_HOME and HOME below one new temporary folder that goes when the
// process exits, and LANGUAGE, LC_ALL and LANG set to kTestLocale (the other LC_ variables
// taken out).
// The children inherit them; a test that wants other values gives them to its child
// (ChildOptions::env, PinLanguage). Call once, at the start, before any thread starts; the
// GoogleTest main does, and every Qt test before its main.
void IsolateTestEnvironment();

// "" when this process runs with the folders and language IsolateTestEnvironment gives it;
// else what differs, one line each.
std::string EnvironmentProblems();

// The language variables a child gets so that it runs in locale (e.g. "de_DE.UTF-8"):
// LANGUAGE (the locale without its codeset, "de_DE"), LC_ALL and LANG; and the LC_ variables
// to take out.
std::vector<std::pair<std::string, std::string>> LanguageVariables(const std::string& locale);
std::vector<std::string> LanguageVariablesToRemove();

}  // namespace quarnel::test
