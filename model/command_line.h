#pragma once
// The project named on the program's command line.
#include <string>
#include <vector>

namespace Edit {

// The last argument that does not begin with "-" and whose extension (after its path variables
// are expanded, compared in lower case) is "lmp2"; the argument itself, or empty. The program's
// own name is not among the arguments. A leading "/" marks an absolute path here, not an option.
std::string findProjectArgument(const std::vector<std::string>& arguments);

// The arguments the process was started with, after the program's own name.
std::vector<std::string> readProcessArguments();

} // namespace Edit
