#pragma once

namespace quarnel::platform {

// Gives each of the descriptors 0, 1 and 2 that is closed (a job started without them) a
// harmless file, so that no file the program opens later takes one of their numbers: a
// count or a status line meant for standard output or error would land in that file.
// Standard output and error get /dev/null opened for reading only, so that a write to them
// still fails with EBADF as it would on the closed descriptor, and the program still tells
// when it could not write its output. Call first in main, before any thread starts.
void ReserveStandardDescriptors();

}  // namespace quarnel::platform
