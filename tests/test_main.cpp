#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/catalogue.h"
#include "test_support.h"

// Every test process gets a namespace of its own for named semaphores, so tests that CTest
// runs side by side never see each other's names. A test that wants two processes to meet
// passes its environment on to the child.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QUARNEL_SEM_DIR") == nullptr) {
        static quarnel::test::TempDir sem_dir;
        setenv("QUARNEL_SEM_DIR", sem_dir.path().c_str(), 1);
    }
    // The texts the tests compare are the German ones, in this process and in its children.
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    quarnel::UseLanguage(quarnel::Language::kGerman);
    return RUN_ALL_TESTS();
}
