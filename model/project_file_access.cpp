#include "model/project_file_access.h"

#include "foundation/exception.h"
#include "model/project.h"

namespace Edit {

void ProjectFileAccess::read(Project&, const std::string&) {
    throw System::buildMessageException("Edit::ProjectFileAccess::read", "not implement.");
}

void ProjectFileAccess::write(const Project&, const std::string&) {
    throw System::buildMessageException("Edit::ProjectFileAccess::write", "not implement.");
}

void ProjectFileAccess::relocate(Project&, const std::string&) {}

} // namespace Edit
