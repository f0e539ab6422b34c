#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "test_environment.h"

// Every test process gets a semaphore namespace, home, XDG folders and language of its own,
// so tests that CTest runs side by side never see each other's names, and nothing the
// caller's shell exported reaches them. A test that wants two processes to meet starts the
// second as its child, which inherits them.
int main(int argc, char** argv) {
    quarnel::test::IsolateTestEnvironment();
    quarnel::UseLanguage(quarnel::LanguageFromEnvironment());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
