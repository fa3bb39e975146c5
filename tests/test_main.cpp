#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
    // The editor picks its language file from the language of the user's messages; the tests
    // expect its own texts whatever the developer's language, so messages follow the C locale
    // (the editors the tests start inherit it). LC_ALL would override that: its value moves to LANG.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        ::setenv("LANG", all, 1);
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_MESSAGES", "C.UTF-8", 1);
    // The program runs under the user's locale; tests start from it too, so that code that must
    // not depend on the locale is exercised the way the editor runs it.
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    // Compiled shaders are not kept between test runs unless a run asks for it: each test sees
    // the compilations it causes, and none leaves files in the user's cache folder. The tests of
    // the shader cache give it a folder of their own.
    ::setenv("LUMORA2_CACHE", "off", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
