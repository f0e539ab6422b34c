#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status_sink.h"

namespace quarnel::fuzz {

// Makes the process ready for a fuzz target: a private folder for files and, unless the
// caller set one, for the lock files of named semaphores, so that fuzz jobs running side by
// side never share a name. The folder is removed at exit.
void Setup();

// The private folder (on a memory file system when there is one, so that fsync is cheap).
const std::string& ScratchDir();

// A file whose content each input replaces, reached by its path like any other file. Backed
// by an anonymous memory file; the path stays the same for the life of the process.
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    void Set(std::string_view bytes);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Ends the process with a message when an invariant does not hold; libFuzzer keeps the input.
void Check(bool ok, const char* what);

// The bytes repeated until there are at least n of them: small inputs made large enough that
// lines straddle the ends of the readers' blocks and their buffers move on.
std::string Repeated(std::string_view bytes, std::size_t n);

// The input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace quarnel::fuzz
