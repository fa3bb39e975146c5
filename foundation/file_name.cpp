/*
 * Resolves paths that begin with a %Name% variable and provides the text operations on file names,
 * extensions and dialog filters. Lookups share one process-wide table guarded by a mutex. The
 * first lookup builds it: the program's folder is found, the data folder is chosen from that and
 * the environment, the folders are created on disk, and only then is the map stored. The name and
 * filter functions work on text alone, except that the timestamp name reads the clock and passes
 * through the expansion.
 */
#include "foundation/file_name.h"

#include "foundation/exception.h"
#include "foundation/file.h"
#include "foundation/string_util.h"

#include <fmt/printf.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace System {
namespace {

// The place named in errors from programFolder, even when a first expansion rather than
// initializeVariableList started the build.
constexpr std::string_view initializePlace = "System::FileName::initializeVariableList";

// The folders made inside %AppData%, each with a variable of its own name.
constexpr const char* dataSubfolders[] = {"Plugin",     "Script",   "Default", "Alias", "Figure",
                                          "Transition", "Language", "Backup",  "Log"};

// built and folders are read and written only with mutex held.
struct VariableTable {
    std::mutex mutex;
    bool built = false;
    // Keys keep both percent signs ("%Log%"), so expandVariable can look up the text it cuts from
    // a path unchanged.
    std::unordered_map<std::string, std::string> folders;
};

VariableTable& variableTable() {
    // A local static is constructed on first use, and safely when several threads arrive at once.
    static VariableTable table;
    return table;
}

// Keeps an unset variable (nullopt) apart from one set to an empty text. The value is copied
// because a later change of the environment may invalidate getenv's pointer.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string homeFolder() {
    if (auto home = environmentValue("HOME"); home && !home->empty()) return *home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r stores the entry's strings here, pw_dir among them, so the folder must be copied
    // out before returning. An entry too large for the buffer is an error and ends in the "/"
    // fallback.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string programFolder() {
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) throw buildLastErrorException("readlink", initializePlace);
    // readlink neither ends the text with NUL nor reports truncation. A result that fills all 4096
    // bytes may therefore be cut, and only up to 4095 are accepted.
    if (static_cast<std::size_t>(length) >= path.size())
        throw buildSystemErrorException("readlink", initializePlace, ENAMETOOLONG);
    path.resize(static_cast<std::size_t>(length));
    std::string folder = FileName::getDirectory(path);
    return folder.empty() ? "/" : folder;
}

// Called with the table's mutex held.
void buildTable(VariableTable& table) {
    // Filled apart from the table, so an exception on the way leaves the previous map and the
    // built flag untouched, and an unbuilt table is tried again at the next expansion.
    std::unordered_map<std::string, std::string> folders;
    std::string appInstall = programFolder();
    folders["%AppInstall%"] = appInstall;
    std::string appData = FileName::findDataFolder(
        {appInstall, environmentValue("LUMORA2_DATA"), environmentValue("XDG_DATA_HOME"), homeFolder()});
    File::createDirectory(appData);
    folders["%AppData%"] = appData;
    for (const char* name : dataSubfolders) {
        std::string folder = appData + "/" + name;
        File::createDirectory(folder);
        folders[std::string("%") + name + "%"] = folder;
    }
    table.folders = std::move(folders);
    table.built = true;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through and the locale
// plays no part.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The result points into the caller's text and must not outlive it. Searching for a dot only in
// this part keeps "v1.2/readme" free of an extension.
std::string_view fileNamePart(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Each pattern of the list that begins with "*.", without the "*." and lower-cased.
std::vector<std::string> patternExtensions(const std::string& patterns) {
    // "*.PNG;*.jpg" gives "png" and "jpg"; "*.*" gives "*", which callers have to handle.
    std::vector<std::string> extensions;
    for (const auto& pattern : split(patterns, ';'))
        if (pattern.starts_with("*.")) extensions.push_back(lowerAscii(std::string_view(pattern).substr(2)));
    return extensions;
}

} // namespace

std::string FileName::findDataFolder(const DataFolderSources& sources) {
    if (sources.lumoraData && !sources.lumoraData->empty()) return *sources.lumoraData;
    std::string portable = sources.appInstall + "/data";
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts too.
    if (::stat(portable.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return portable;
    // Relative XDG paths are to be ignored, as the base directory rules say.
    if (sources.xdgDataHome && sources.xdgDataHome->starts_with('/')) return *sources.xdgDataHome + "/lumora2";
    return sources.home + "/.local/share/lumora2";
}

void FileName::expandVariable(std::string& path) {
    // The shortest variable is three characters, "%x%"; a leading "%%" is turned away below.
    if (path.size() < 3 || path[0] != '%') return;
    std::size_t end = path.find('%', 1);
    if (end == std::string::npos || end == 1) return;
    std::string name = path.substr(0, end + 1);
    std::string folder;
    {
        VariableTable& table = variableTable();
        std::lock_guard lock(table.mutex);
        // The mutex is not recursive: nothing that buildTable calls may expand a path, or this
        // thread would lock it twice.
        if (!table.built) buildTable(table);
        auto found = table.folders.find(name);
        if (found == table.folders.end()) return;
        // Copied while locked, since a rebuild on another thread replaces the map.
        folder = found->second;
    }
    // Only the leading variable: the same text later in the path is an ordinary part of a name.
    path.replace(0, name.size(), folder);
}

std::string FileName::expandPath(std::string_view path) {
    std::string expanded(path);
    expandVariable(expanded);
    return expanded;
}

void FileName::initializeVariableList() {
    VariableTable& table = variableTable();
    std::lock_guard lock(table.mutex);
    // Runs regardless of built, and expansions on other threads wait until the folders are made.
    buildTable(table);
}

std::string FileName::getDirectory(std::string_view path) {
    std::size_t slash = path.rfind('/');
    // "/name" gives an empty text just as "name" does; programFolder turns that into "/".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string FileName::getBaseName(std::string_view path) {
    std::string_view name = fileNamePart(path);
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string FileName::getExtension(std::string_view path) {
    std::string_view name = fileNamePart(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lowerAscii(name.substr(dot + 1));
}

bool FileName::isValidFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t at = 0; at < name.size(); ++at) {
        auto byte = static_cast<unsigned char>(name[at]);
        // Testing single bytes is enough: in UTF-8 every byte of a multi-byte character is 0x80 or
        // above, so none can pass for "/" or a C0 control.
        if (byte < 0x20 || byte == 0x7f || byte == '/') return false;
        // C1 controls (U+0080 to U+009F) are encoded as C2 80 to C2 9F.
        if (byte == 0xc2 && at + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[at + 1]);
            if (next >= 0x80 && next <= 0x9f) return false;
        }
    }
    return true;
}

std::string FileName::makeTimestampFileName(std::string_view folder, std::string_view prefix,
                                            std::string_view extension) {
    // One clock reading supplies both the seconds and the milliseconds, so the two parts belong to
    // the same moment.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::string name = std::string(folder) +
                       fmt::sprintf("%s_%02d-%02d-%02d_%02d-%02d-%02d-%03d", std::string(prefix), local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                    static_cast<int>(milliseconds)) +
                       "." + std::string(extension);
    // Works because folder stands first in name, which puts its variable at the very start. Two
    // calls within one millisecond with equal arguments give the same name.
    expandVariable(name);
    return name;
}

std::vector<std::string> FileName::getFilterExtensionList(const FileFilter& filter) {
    std::vector<std::string> list;
    for (const auto& entry : filter)
        for (auto& extension : patternExtensions(entry.patterns))
            if (!extension.empty() && extension != "*") list.push_back(std::move(extension));
    return list;
}

// With the entries "*.lmp2" and "*.png;*.jpg", "A.JPG" gives 2. The "*" of "*.*" is compared
// literally, so an all-files entry does not match "a.png".
int FileName::findFilterIndex(const FileFilter& filter, std::string_view fileName) {
    std::string extension = getExtension(fileName);
    for (std::size_t i = 0; i < filter.size(); ++i)
        for (const auto& candidate : patternExtensions(filter[i].patterns))
            if (candidate == extension) return static_cast<int>(i + 1);
    return 0;
}

std::string FileName::getFilterExtension(const FileFilter& filter, std::size_t n) {
    // n counts from 0, so a result of findFilterIndex must be reduced by one before it is passed
    // here.
    if (n >= filter.size()) return {};
    auto extensions = patternExtensions(filter[n].patterns);
    return extensions.empty() ? std::string() : extensions.front();
}

} // namespace System
