/*
 * Runs the large page step before the program itself, whose result becomes the exit code.
 */
#include "app/program_entry.h"
#include "foundation/large_pages.h"

int main(int argc, char** argv) {
    System::startWithLargePages(argv);
    return App::runProgram(argc, argv);
}
