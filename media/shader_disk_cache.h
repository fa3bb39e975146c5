#pragma once
// Compiled shaders kept on disk between runs: the SPIR-V of a source text and the driver's linked
// program of that SPIR-V, so that a second start compiles and links nothing it did before.
//
// One file per entry, named by a hash of its key. A file tells the driver it was made for and the
// whole key's hash, and carries a checksum of its content: a file of another driver, of another
// key, cut short or changed in any byte is ignored as if absent (and replaced by the next store).
// Files are written atomically, so a reader never sees half of one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Media {

class ShaderDiskCache {
public:
    // `kind` names the entries' files ("<kind>-<hash>.bin"); `driver` is what makes an entry
    // foreign when it changes (the GL vendor, renderer and version for linked programs, empty for
    // what depends on the source alone).
    ShaderDiskCache(std::string folder, std::string kind, std::string driver);

    // The content stored for the key, or nothing (no file, or one that is not this key's).
    std::optional<std::string> find(std::string_view key) const;
    // Stores the content for the key; a failure (a full disk, a folder that cannot be made) is
    // logged and otherwise ignored: the cache only saves time.
    void store(std::string_view key, std::string_view content) const;

    const std::string& folder() const { return folder_; }
    // The file that holds (or would hold) the key's entry.
    std::string pathOf(std::string_view key) const;

    // Where shader entries are kept: $LUMORA2_CACHE when set, else "cache" in $LUMORA2_DATA when
    // that is set (tests keep to their own folder), else $XDG_CACHE_HOME/lumora2 (when absolute),
    // else ~/.cache/lumora2; each followed by "/shaders". Empty when LUMORA2_CACHE is "off".
    static std::string defaultFolder();

private:
    std::string folder_;
    std::string kind_;
    std::string driver_;
};

} // namespace Media
