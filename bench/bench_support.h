#pragma once

// What the benchmarks share about a generated corpus (make-msgbase's output folder).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnel::bench {

// The non-empty lines of a message-base list file (CR LF or LF).
inline std::vector<std::string> ListedFiles(const std::filesystem::path& list) {
    std::ifstream in(list, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

// A figure of the generator's MANIFEST.txt in dir; -1 when it is not there.
inline long ManifestValue(const std::filesystem::path& dir, const std::string& key) {
    std::ifstream in(dir / "MANIFEST.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

}  // namespace quarnel::bench
