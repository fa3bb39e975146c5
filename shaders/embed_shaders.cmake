# Writes OUTPUT: a C++ source that carries every GLSL file of SHADER_DIR as text, looked up by
# file name through Shader::builtinSource.
file(GLOB files "${SHADER_DIR}/*.vert" "${SHADER_DIR}/*.frag" "${SHADER_DIR}/*.comp" "${SHADER_DIR}/*.glsl")
list(SORT files)
set(body "// Generated from the GLSL files of shaders/; do not edit.\n#include <string_view>\n\nnamespace Shader {\nnamespace {\nstruct Entry { std::string_view name; std::string_view text; };\nconstexpr Entry entries[] = {\n")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" text)
  string(APPEND body "    {\"${name}\", R\"glsl(${text})glsl\"},\n")
endforeach()
string(APPEND body "};\n} // namespace\n\nstd::string_view builtinSource(std::string_view name) {\n    for (const Entry& entry : entries) {\n        if (entry.name == name) {\n            return entry.text;\n        }\n    }\n    return {};\n}\n\n} // namespace Shader\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
