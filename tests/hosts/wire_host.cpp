// A stand-in for a host program in the clients' wire tests. It writes the bytes of the file named
// by LUMORA2_WIRE_REPLY to the program (the replies and requests a test scripted, all at once:
// the client reads them as it goes), then records everything the program sent until the pipe
// closes into the file named by LUMORA2_WIRE_LOG.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool writeAll(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done <= 0) return false;
        bytes += done;
        n -= std::size_t(done);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    const int readFd = std::atoi(argv[1]);
    const int writeFd = std::atoi(argv[2]);
    std::vector<char> reply;
    if (const char* name = std::getenv("LUMORA2_WIRE_REPLY")) {
        if (FILE* file = std::fopen(name, "rb")) {
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                reply.insert(reply.end(), chunk, chunk + n);
            std::fclose(file);
        }
    }
    writeAll(writeFd, reply.data(), reply.size());
    std::vector<char> received;
    char chunk[4096];
    for (ssize_t n; (n = ::read(readFd, chunk, sizeof chunk)) > 0;) received.insert(received.end(), chunk, chunk + n);
    if (const char* name = std::getenv("LUMORA2_WIRE_LOG")) {
        if (FILE* file = std::fopen(name, "wb")) {
            std::fwrite(received.data(), 1, received.size(), file);
            std::fclose(file);
        }
    }
    return 0;
}
