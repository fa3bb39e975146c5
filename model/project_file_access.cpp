/*
 * Passes each file operation straight to one Project method and catches nothing, so an exception
 * thrown there reaches the caller of the access object.
 */
#include "model/project_file_access.h"

#include "model/project.h"

namespace Edit {

void ProjectFileAccess::read(Project& project, const std::string& path) { project.loadProjectFile(path); }

void ProjectFileAccess::write(const Project& project, const std::string& path) { project.saveProjectFile(path); }

void ProjectFileAccess::relocate(Project& project, const std::string& newPath) {
    project.updateEffectItemFilePath(newPath);
}

} // namespace Edit
