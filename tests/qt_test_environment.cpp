// Linked into every Qt test: its own folders and language (test_environment.h) before its
// main makes the application, which reads them.
#include "test_environment.h"

namespace {

[[maybe_unused]] const bool kIsolated = [] {
    quarnel::test::IsolateTestEnvironment();
    return true;
}();

}  // namespace
