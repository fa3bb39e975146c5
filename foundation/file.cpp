#include "foundation/file.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/string_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

namespace System {
namespace {

constexpr std::string_view openPlace = "System::File::open";
constexpr std::size_t writerBufferSize = 64 * 1024;
// Whole-file reads are for small text files; the size must fit the 32-bit counts of the callers.
constexpr std::uint64_t wholeFileLimit = 0xFFFFFFFFull;

[[noreturn]] void raiseOpenFailure(const std::string& path) {
    // The system error is logged for the maintainer; the user sees which file could not be opened.
    (void)buildLastErrorException("open", openPlace);
    throw buildFormattedException(openPlace, "failed to open file.", "%s", path);
}

// Loops over partial transfers; ending early (end of file) is a read fault.
void readExactly(int descriptor, void* buffer, std::size_t count, std::string_view place) {
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t moved = ::read(descriptor, bytes + done, count - done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            throw buildLastErrorException("read", place);
        }
        if (moved == 0) throw buildErrorCodeException(place, ErrorCode::ReadFault);
        done += static_cast<std::size_t>(moved);
    }
}

void readWholeOpened(const Handle& handle, const std::string& path, std::string& bytes, std::string_view place) {
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0) throw buildLastErrorException("fstat", place);
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > wholeFileLimit)
        throw buildFormattedException(place, "file is too large.", "%s (%u bytes)", path,
                                      static_cast<unsigned long long>(size));
    bytes.resize(static_cast<std::size_t>(size));
    readExactly(handle.get(), bytes.data(), bytes.size(), place);
}

std::uint64_t fileTime(const struct stat& status) {
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600LL;
    std::int64_t seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec) + secondsFrom1601To1970;
    if (seconds < 0) return 0;
    return static_cast<std::uint64_t>(seconds) * 10000000ull + static_cast<std::uint64_t>(status.st_mtim.tv_nsec / 100);
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

enum class Kind { Files, Folders };

struct Listed {
    std::string name;
    struct stat status;
};

// The entries of the pattern's folder of the given kind whose names satisfy `accept`, by name.
template <typename Accept>
std::vector<Listed> listFolder(const std::string& pattern, Kind kind, Accept accept) {
    std::size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
    std::vector<Listed> found;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return found; // a missing folder lists nothing
    while (const dirent* item = ::readdir(directory.get())) {
        std::string_view name = item->d_name;
        if (name == "." || name == ".." || !accept(name)) continue;
        Listed listed{std::string(name), {}};
        if (::stat(joinPath(folder, name).c_str(), &listed.status) != 0) continue;
        bool wanted = kind == Kind::Files ? S_ISREG(listed.status.st_mode) : S_ISDIR(listed.status.st_mode);
        if (wanted) found.push_back(std::move(listed));
    }
    std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return found;
}

bool wildcardMatch(const std::string& pattern, const std::string& name, int flags = 0) {
    // "\" is an ordinary file-name character here, never an escape.
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | flags) == 0;
}

// Temporary files are named "." + the target's name + "." + hex digits + ".tmp" (older versions
// named them alike, so their leftovers are found as well).
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return fmt::format("{:x}{:x}{:x}", static_cast<unsigned>(::getpid()), counter.fetch_add(1),
                       static_cast<unsigned long long>(now) & 0xFFFFFF);
}

bool isTemporaryOf(std::string_view candidate, std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (candidate.size() < name.size() + 2 + suffix.size() + 1 || candidate[0] != '.' ||
        candidate.substr(1, name.size()) != name || candidate[name.size() + 1] != '.' || !candidate.ends_with(suffix))
        return false;
    std::string_view digits = candidate.substr(name.size() + 2, candidate.size() - name.size() - 2 - suffix.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A writer holds an exclusive lock on its temporary file for as long as the file may still
// become the target, and the kernel drops that lock when the writer's process ends in any way.
// So a temporary that nobody holds is a leftover of an interrupted save (a killed process, a
// power cut) and can go, while one that a save in another thread or process is writing stays.
// A lock says nothing in the moment between creating a file and locking it, so a file is only
// tried once it is a few seconds old. File systems without locks keep their leftovers.
constexpr std::int64_t staleTemporaryAge = 5; // seconds

void removeStaleTemporaries(const std::string& folder, std::string_view name, const std::string& own) noexcept {
    try {
        std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
        if (!directory) return;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        while (const dirent* item = ::readdir(directory.get())) {
            if (!isTemporaryOf(item->d_name, name)) continue;
            std::string path = folder + item->d_name;
            struct stat named {};
            if (path == own || ::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
                now.tv_sec - named.st_mtim.tv_sec < staleTemporaryAge)
                continue;
            int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (descriptor < 0 && errno == EACCES)
                descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (descriptor < 0) continue;
            Handle handle(descriptor);
            if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) continue;
            // Still the file that was listed: never unlink a name that another writer made anew.
            struct stat opened {};
            if (::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                ::unlink(path.c_str());
        }
    } catch (const std::exception&) {
        // Cleaning up is a courtesy: the save goes on without it.
    }
}

} // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int Handle::release() noexcept {
    int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void Handle::reset(int descriptor) noexcept {
    if (descriptor_ >= 0 && descriptor_ != descriptor) ::close(descriptor_);
    descriptor_ = descriptor;
}

void closeHandle(Handle& handle) noexcept { handle.reset(); }

void File::open(Handle& handle, const std::string& path, Mode mode) {
    handle.reset();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write:
    case Mode::WriteShared: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::WriteOpenAlways: flags |= O_WRONLY | O_CREAT; break;
    }
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) raiseOpenFailure(path);
    handle.reset(descriptor);
}

void File::readBlock(Handle& handle, void* buffer, std::size_t count) {
    readExactly(handle.get(), buffer, count, "System::File::readBlock");
}

void File::seek(Handle& handle, std::uint64_t offset) {
    // lseek takes a signed offset; anything above its range is no place in a file.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        throw buildSystemErrorException("lseek", "System::File::seek", EINVAL);
    if (::lseek(handle.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        throw buildLastErrorException("lseek", "System::File::seek");
}

void File::readBlockAt(Handle& handle, std::uint64_t offset, void* buffer, std::size_t count) {
    constexpr std::string_view place = "System::File::readBlockAt";
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::uint64_t position = offset + done;
        if (position < offset || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            throw buildErrorCodeException(place, ErrorCode::ReadFault);
        ssize_t moved = ::pread(handle.get(), bytes + done, count - done, static_cast<off_t>(position));
        if (moved < 0) {
            if (errno == EINTR) continue;
            throw buildLastErrorException("pread", place);
        }
        if (moved == 0) throw buildErrorCodeException(place, ErrorCode::ReadFault);
        done += static_cast<std::size_t>(moved);
    }
}

std::uint64_t File::getSize(Handle& handle) {
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0) throw buildLastErrorException("fstat", "System::File::getSize");
    return static_cast<std::uint64_t>(status.st_size);
}

void File::write(Handle& handle, const void* bytes, std::size_t count) {
    constexpr std::string_view place = "System::File::write";
    const char* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        ssize_t moved = ::write(handle.get(), data + done, count - done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            throw buildLastErrorException("write", place);
        }
        if (moved == 0) throw buildErrorCodeException(place, ErrorCode::WriteFault);
        done += static_cast<std::size_t>(moved);
    }
}

void File::write(Handle& handle, std::uint64_t offset, const void* bytes, std::size_t count) {
    constexpr std::string_view place = "System::File::write";
    const char* data = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        std::uint64_t position = offset + done;
        if (position < offset || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            throw buildSystemErrorException("pwrite", place, EINVAL);
        ssize_t moved = ::pwrite(handle.get(), data + done, count - done, static_cast<off_t>(position));
        if (moved < 0) {
            if (errno == EINTR) continue;
            throw buildLastErrorException("pwrite", place);
        }
        if (moved == 0) throw buildErrorCodeException(place, ErrorCode::WriteFault);
        done += static_cast<std::size_t>(moved);
    }
}

bool File::read(const std::string& path, std::string& text) {
    try {
        Handle handle;
        open(handle, path, Mode::Read);
        std::string bytes;
        readWholeOpened(handle, path, bytes, "System::File::read");
        std::size_t end = bytes.find('\0');
        if (end != std::string::npos) bytes.resize(end);
        text = decodeText(bytes);
        return true;
    } catch (const std::exception&) {
        return false; // the error lines are in the log already
    }
}

bool File::readAll(const std::string& path, std::string& bytes) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    Handle handle(descriptor);
    struct stat status {};
    // A folder opens for reading on Linux but is no file to read.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return false;
    }
    readWholeOpened(handle, path, bytes, "System::File::readAll");
    return true;
}

void File::createDirectory(const std::string& path) {
    constexpr std::string_view place = "System::File::createDirectory";
    if (path.empty()) throw buildSystemErrorException("mkdir", place, ENOENT);
    // Parents first; a part that exists already is fine, anything else is the error to report.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) throw buildLastErrorException("mkdir", place);
        if (slash == std::string::npos) break;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw buildLastErrorException("stat", place);
    if (!S_ISDIR(status.st_mode)) throw buildSystemErrorException("mkdir", place, EEXIST);
}

void File::findFiles(std::vector<Entry>& out, const std::string& pattern, const std::optional<std::string>& folder) {
    std::size_t slash = pattern.rfind('/');
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::size_t dot = namePattern.rfind('.');
    // The pattern must name a concrete extension; "*.*" and "*" list nothing.
    if (dot == std::string::npos || dot + 1 >= namePattern.size() || namePattern[dot + 1] == '*') return;
    std::string stemPattern = namePattern.substr(0, dot);
    std::string extensionPattern = namePattern.substr(dot + 1);
    auto accept = [&](std::string_view name) {
        std::size_t nameDot = name.rfind('.');
        if (nameDot == std::string_view::npos) return false;
        std::string extension(name.substr(nameDot + 1));
        // The same length keeps "*.lmi" from matching "x.lmi2" through a wildcard inside the pattern.
        if (extension.size() != extensionPattern.size()) return false;
        return wildcardMatch(extensionPattern, extension, FNM_CASEFOLD) &&
               wildcardMatch(stemPattern, std::string(name.substr(0, nameDot)));
    };
    std::string prefix = folder ? FileName::expandPath(*folder) : std::string();
    for (auto& listed : listFolder(pattern, Kind::Files, accept)) {
        Entry entry;
        entry.path = folder ? joinPath(prefix, listed.name) : listed.name;
        entry.size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(listed.status.st_size));
        entry.lastWrite = fileTime(listed.status);
        out.push_back(std::move(entry));
    }
}

void File::findDirectories(std::vector<Entry>& out, const std::string& pattern) {
    std::size_t slash = pattern.rfind('/');
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    auto accept = [&](std::string_view name) {
        return name.front() != '.' && wildcardMatch(namePattern, std::string(name));
    };
    for (auto& listed : listFolder(pattern, Kind::Folders, accept)) {
        out.push_back(Entry{listed.name, 0, fileTime(listed.status)});
    }
}

std::vector<std::reference_wrapper<const File::Entry>> File::sortFileList(const std::vector<Entry>& entries) {
    std::vector<std::reference_wrapper<const Entry>> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return sorted;
}

void File::writeAtomically(const std::string& path, std::string_view bytes) {
    AtomicWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

File::AtomicWriter::AtomicWriter(const std::string& path) : path_(path), target_(path) {
    struct stat status {};
    // Saving through a symbolic link replaces the file it points to, not the link.
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
        if (resolved) target_ = resolved.get();
    }
    std::size_t slash = target_.rfind('/');
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    for (int attempt = 0;; ++attempt) {
        std::string candidate = prefix + "." + name + "." + uniqueSuffix() + ".tmp";
        int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            // Marks the file as being written (see removeStaleTemporaries); without lock support
            // the save goes on unmarked.
            if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(descriptor); // taken for a leftover by another save, which removes it
                if (attempt >= 100) raiseOpenFailure(path);
                continue;
            }
            handle_.reset(descriptor);
            temporary_ = candidate;
            break;
        }
        if ((errno != EEXIST && errno != EINTR) || attempt >= 100) raiseOpenFailure(path);
    }
    // A replaced file keeps its permissions; a new one gets the usual ones under the umask.
    if (::stat(target_.c_str(), &status) == 0) (void)::fchmod(handle_.get(), status.st_mode & 07777);
    removeStaleTemporaries(prefix, name, temporary_);
}

File::AtomicWriter::~AtomicWriter() {
    if (!committed_) discard();
}

void File::AtomicWriter::write(std::string_view bytes) {
    if (temporary_.empty()) throw buildErrorCodeException("System::File::AtomicWriter::write", ErrorCode::WriteFault);
    buffer_.append(bytes);
    if (buffer_.size() >= writerBufferSize) flushBuffer();
}

void File::AtomicWriter::flushBuffer() {
    try {
        File::write(handle_, buffer_.data(), buffer_.size());
        buffer_.clear();
    } catch (...) {
        discard();
        throw;
    }
}

void File::AtomicWriter::commit() {
    constexpr std::string_view place = "System::File::AtomicWriter::commit";
    if (committed_) return;
    if (temporary_.empty()) throw buildErrorCodeException(place, ErrorCode::WriteFault);
    flushBuffer();
    try {
        if (::fsync(handle_.get()) != 0) throw buildLastErrorException("fsync", place);
        // Renamed while still open, so that the lock marks the file as being written until it is
        // the target (closing first would let another save take it for a leftover).
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw buildLastErrorException("rename", place);
    } catch (...) {
        discard();
        throw;
    }
    temporary_.clear();
    committed_ = true;
    // After a successful fsync, closing has nothing left to report.
    handle_.reset();
    // Make the rename itself durable; a failure here leaves a complete file either way.
    std::string folder = FileName::getDirectory(target_);
    int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        (void)::fsync(directory);
        ::close(directory);
    }
}

void File::AtomicWriter::discard() noexcept {
    // Removed before it is closed, while the lock still keeps other saves off it.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    handle_.reset();
    buffer_.clear();
}

std::vector<File::Entry> findFiles(const std::string& pattern) {
    std::vector<File::Entry> entries;
    std::optional<std::string> folder;
    if (std::size_t slash = pattern.rfind('/'); slash != std::string::npos)
        folder = slash == 0 ? "/" : pattern.substr(0, slash);
    File::findFiles(entries, pattern, folder);
    return entries;
}

} // namespace System
