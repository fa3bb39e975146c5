#pragma once
// How the edit service reads and writes project files. The default goes through the project file
// reader and writer; tests put in failing or recording ones.
#include <string>

namespace Edit {

class Project;

class ProjectFileAccess {
public:
    virtual ~ProjectFileAccess() = default;
    // Reads the file into the project, which is empty and not yet shared. Throws on failure.
    virtual void read(Project& project, const std::string& path);
    // Writes the project to the path through an atomic save. Throws on failure (old file kept).
    virtual void write(const Project& project, const std::string& path);
    // After a project was opened from another place than the one stored in it: moves file
    // references under the old project folder to the new one.
    virtual void relocate(Project& project, const std::string& newPath);
};

} // namespace Edit
