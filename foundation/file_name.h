#pragma once
// Path variables ("%AppData%/system.conf") and the small file-name operations. Paths are UTF-8
// with "/" as the separator; comparisons are exact (case matters), extensions come lower-cased.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// One entry of an open or save dialog's filter: "Image (*.png;*.jpg)" and "*.png;*.jpg".
struct FileFilterEntry {
    std::string description;
    std::string patterns; // patterns separated by ";"
};
using FileFilter = std::vector<FileFilterEntry>;

// The labels of the project file's filter and of the filter that shows every file.
inline constexpr const char* projectFileFilterLabel = "ProjectFile (*.lmp2)";
inline constexpr const char* allFileFilterLabel = "AllFile (*.*)";

class FileName {
public:
    // Where %AppData% lies, from the program folder and the environment (kept apart for tests).
    struct DataFolderSources {
        std::string appInstall;
        std::optional<std::string> lumoraData; // $LUMORA2_DATA: overrides everything when not empty
        std::optional<std::string> xdgDataHome; // $XDG_DATA_HOME: used only when absolute
        std::string home; // the user's home folder
    };
    // appInstall + "/data" when that is a folder, else $XDG_DATA_HOME/lumora2 (by default
    // ~/.local/share/lumora2); $LUMORA2_DATA wins over both.
    static std::string findDataFolder(const DataFolderSources& sources);

    // Replaces a variable at the very start of the path ("%Name%", case-sensitive) by its folder.
    // Unknown variables, and variables elsewhere in the path, stay as they are.
    static void expandVariable(std::string& path);
    static std::string expandPath(std::string_view path);
    // Builds the table from the program's location and the environment and creates the data
    // folders. The first expansion runs it; calling it again rebuilds the table.
    static void initializeVariableList();

    // The text before the last "/"; empty when there is none.
    static std::string getDirectory(std::string_view path);
    // The file name without folder and last extension; empty for a name like ".profile".
    static std::string getBaseName(std::string_view path);
    // The text after the last "." of the file name, ASCII letters lower-cased; empty when none.
    static std::string getExtension(std::string_view path);
    // Whether a name the user gave can become one file name inside a folder: not empty, not "."
    // or "..", and free of "/", NUL and control characters (C0, DEL, C1), so that saving under it
    // never leaves the folder or makes a name that listings and logs cannot show.
    static bool isValidFileName(std::string_view name);
    // folder + prefix + "_YYYY-MM-DD_hh-mm-ss-mmm" (local time) + "." + extension, expanded.
    // The folder ends with its "/" ("%Log%/").
    static std::string makeTimestampFileName(std::string_view folder, std::string_view prefix,
                                             std::string_view extension);

    // The extensions of every "*.x" pattern of the filter in order, lower-cased; "*" and empty
    // extensions are left out.
    static std::vector<std::string> getFilterExtensionList(const FileFilter& filter);
    // The 1-based number of the first entry listing the file's extension; 0 when none does.
    static int findFilterIndex(const FileFilter& filter, std::string_view fileName);
    // The extension of the first "*.x" pattern of entry n (0-based), lower-cased ("*" for "*.*");
    // empty when there is none.
    static std::string getFilterExtension(const FileFilter& filter, std::size_t n);
};

} // namespace System
