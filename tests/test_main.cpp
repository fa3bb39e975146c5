#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char** argv) {
    // The program runs under the user's locale; tests start from it too, so that code that must
    // not depend on the locale is exercised the way the editor runs it.
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
