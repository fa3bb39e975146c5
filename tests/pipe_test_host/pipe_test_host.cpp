// A host program for the pipe-process tests. Its last two arguments are the descriptors it reads
// from and writes to. It serves one command (an integer) after another until its pipe breaks.
#include "foundation/pipe.h"
#include "foundation/string_util.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Command {
    EchoInt = 1,
    EchoBlock = 2,
    EchoString = 3,
    ListDescriptors = 4,
    Exit = 5,
    IgnoreQuit = 6,
    OversizedString = 7
};

// The result stays -1 when the text does not start with a number or the number does not fit an
// int, as from_chars then leaves the value alone. Characters after the digits are ignored.
int parseDescriptor(const char* text) {
    int value = -1;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Lists this process's open descriptors in ascending order, such as "0,1,2", or answers "?" when
// the folder can't be opened.
std::string openDescriptors() {
    std::vector<int> numbers;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return "?";
    // Reading the folder takes a descriptor of its own, which would show up in the list and has to
    // be left out.
    const int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        int number = parseDescriptor(entry->d_name);
        if (number != own) numbers.push_back(number);
    }
    closedir(folder);
    // readdir promises no order, so sorting is what makes the answer comparable.
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    for (int number : numbers) list += (list.empty() ? "" : ",") + std::to_string(number);
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    System::Pipe pipe(parseDescriptor(argv[argc - 2]), parseDescriptor(argv[argc - 1]));
    try {
        for (;;) {
            switch (pipe.read()) {
            case EchoInt: pipe.write(pipe.read()); break;
            case EchoBlock: {
                std::vector<char> buffer(65536);
                // The length that arrived, not the buffer's size, decides how much goes back.
                std::int32_t length = pipe.readBlock(buffer.data(), buffer.size());
                pipe.writeBlock(buffer.data(), static_cast<std::size_t>(length));
                break;
            }
            case EchoString: {
                std::u16string text;
                pipe.readString(text);
                pipe.writeString(text);
                break;
            }
            case ListDescriptors: pipe.writeString(System::utf8ToWide(openDescriptors())); break;
            // Ends at once with the status read from the pipe, running no destructors or exit
            // handlers.
            case Exit: _exit(pipe.read());
            case IgnoreQuit:
                // The reply tells the parent that the loop is about to start. The pipe is not read
                // again, so closing it no longer ends this process; pause returns after a handled
                // signal, hence the loop.
                pipe.write(1);
                for (;;) pause();
            // Sends only the number, one above the limit, with no characters after it.
            case OversizedString: pipe.write(static_cast<std::int32_t>(System::Pipe::stringLimit + 1)); break;
            default: return 3;
            }
        }
    } catch (const std::exception&) {
        return 0; // the parent closed the pipes: quit
    }
}
