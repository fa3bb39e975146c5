#pragma once
// Files: descriptor holders, opening by mode, exact reads and writes, whole-file text reads,
// folder creation and listings, and the one atomic save that every user file goes through.
// Paths are UTF-8 with "/" as the separator. Failures raise a System::Exception, except in the two
// whole-file reads, which answer false where their comments say (a listing that cannot start is
// simply empty).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// Owns one descriptor (files, pipes, events, processes); -1 when empty. Move-only.
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(int descriptor) noexcept : descriptor_(descriptor) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : descriptor_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int get() const noexcept { return descriptor_; }
    bool isOpen() const noexcept { return descriptor_ >= 0; }
    explicit operator bool() const noexcept { return isOpen(); }
    // Gives up ownership without closing.
    int release() noexcept;
    // Closes the held descriptor (if any) and takes the new one.
    void reset(int descriptor = -1) noexcept;

private:
    int descriptor_ = -1;
};

// Closes the handle's descriptor and empties it.
void closeHandle(Handle& handle) noexcept;

class File {
public:
    // Linux has no share modes: 1 and 2 open alike. Readers never see half-written user files
    // anyway, since those are saved through writeAtomically.
    enum class Mode : int {
        Read = 0, // read, the file must exist
        Write = 1, // write, created or truncated
        WriteShared = 2, // write, created or truncated
        WriteOpenAlways = 3, // write, created when missing, content kept
    };

    // One file or folder of a listing.
    struct Entry {
        std::string path;
        std::uint32_t size = 0; // the low 32 bits of the size; 0 for folders
        std::uint64_t lastWrite = 0; // 100 ns units since 1601-01-01 UTC
    };

    // Opens (closing what the holder held first). The path is used unchanged. A failure logs the
    // system error and raises "failed to open file." with the path as note.
    static void open(Handle& handle, const std::string& path, Mode mode);
    // Reads exactly count bytes; end of file before that is a read fault.
    static void readBlock(Handle& handle, void* buffer, std::size_t count);
    // Moves the position of the handle to offset bytes from the start of the file.
    static void seek(Handle& handle, std::uint64_t offset);
    // Reads exactly count bytes at the offset without using or moving the handle's position, so
    // that threads may read one handle at once. End of file before count bytes is a read fault.
    static void readBlockAt(Handle& handle, std::uint64_t offset, void* buffer, std::size_t count);
    // The size of the open file in bytes.
    static std::uint64_t getSize(Handle& handle);
    // Writes exactly count bytes; a write that takes nothing more is a write fault.
    static void write(Handle& handle, const void* bytes, std::size_t count);
    // Writes exactly count bytes at the offset without using or moving the handle's position, so
    // that a writer can go back to a header while its stream goes on at the end.
    static void write(Handle& handle, std::uint64_t offset, const void* bytes, std::size_t count);

    // Reads a whole file as text up to its first NUL: kept when it is valid UTF-8 (a byte-order
    // mark stays), else converted from the local code page. False on any failure, which is logged.
    static bool read(const std::string& path, std::string& text);
    // Reads a whole file as bytes. False, with nothing logged and errno telling why, when there is
    // no file to read (it cannot be opened, or it is a folder): callers treat that as an absent
    // file. A file that is there but fails to read, or holds 4 GiB or more, raises.
    static bool readAll(const std::string& path, std::string& bytes);

    // Creates the folder and its missing parents; an existing folder is no error.
    static void createDirectory(const std::string& path);

    // Appends the regular files matching the pattern ("folder/*.log"), sorted by name. The pattern
    // must name a concrete extension: it is compared without regard to case and must have the
    // length of the file's extension. With a folder, entries carry folder + "/" + name (the
    // folder's leading path variable expanded); else the name alone.
    static void findFiles(std::vector<Entry>& out, const std::string& pattern,
                          const std::optional<std::string>& folder = std::nullopt);
    // Appends the folders matching the pattern whose names do not begin with ".", sorted by name;
    // entries carry the name alone.
    static void findDirectories(std::vector<Entry>& out, const std::string& pattern);
    // The entries in ascending byte order of their paths.
    static std::vector<std::reference_wrapper<const Entry>> sortFileList(const std::vector<Entry>& entries);

    // Writes a new file beside the target, flushes it to disk and renames it over the target, so
    // the target holds either its old or its new content. On failure the temporary file is
    // removed, the old file stays, and the error is raised.
    static void writeAtomically(const std::string& path, std::string_view bytes);

    // The streaming form of writeAtomically. Nothing reaches the target before commit(); a writer
    // destroyed without commit() removes its temporary file.
    class AtomicWriter {
    public:
        explicit AtomicWriter(const std::string& path);
        ~AtomicWriter();
        AtomicWriter(const AtomicWriter&) = delete;
        AtomicWriter& operator=(const AtomicWriter&) = delete;

        void write(std::string_view bytes);
        void commit();
        // Removes the temporary file; the target is left as it was.
        void discard() noexcept;
        bool isCommitted() const { return committed_; }
        const std::string& path() const { return path_; }

    private:
        void flushBuffer();

        std::string path_; // the target as given
        std::string target_; // the file the rename replaces (symbolic links followed)
        std::string temporary_; // empty once renamed or removed
        Handle handle_;
        std::string buffer_;
        bool committed_ = false;
    };
};

// File::findFiles with the folder part of the pattern as folder, so the entries carry full paths.
std::vector<File::Entry> findFiles(const std::string& pattern);

} // namespace System
