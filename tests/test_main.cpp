#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    return RUN_ALL_TESTS();
}
