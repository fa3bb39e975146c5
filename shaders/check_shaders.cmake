# Every shader of shaders/ is compiled at build time the way the program assembles it (its shared
# parts first, definitions right after the version line), so a broken shader fails the build
# rather than the first frame that uses it. The program still compiles its own copy when first used.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
set(shader_dir ${PROJECT_SOURCE_DIR}/shaders)
set(shader_check_dir ${PROJECT_BINARY_DIR}/generated/shaders/check)
set(shader_check_outputs)

# lumora_check_shader(file [PARTS shared...] [DEFINITIONS "NAME VALUE"...])
function(lumora_check_shader file)
  cmake_parse_arguments(CHECK "" "" "PARTS;DEFINITIONS" ${ARGN})
  get_filename_component(extension ${file} LAST_EXT)
  get_filename_component(stem ${file} NAME_WLE)
  string(JOIN "|" parts ${CHECK_PARTS})
  string(JOIN "|" definitions ${CHECK_DEFINITIONS})
  string(MAKE_C_IDENTIFIER "${definitions}" suffix)
  set(variant ${shader_check_dir}/${stem}${suffix}${extension})
  set(depends ${shader_dir}/${file})
  foreach(part IN LISTS CHECK_PARTS)
    list(APPEND depends ${shader_dir}/${part})
  endforeach()
  add_custom_command(OUTPUT ${variant}.spv
    COMMAND ${CMAKE_COMMAND} -DSHADER_DIR=${shader_dir} -DNAME=${file} "-DPARTS=${parts}"
            "-DDEFINITIONS=${definitions}" -DOUTPUT=${variant} -P ${shader_dir}/assemble_shader.cmake
    COMMAND ${GLSLANG_VALIDATOR} --quiet -G --target-env opengl -o ${variant}.spv ${variant}
    DEPENDS ${depends} ${shader_dir}/assemble_shader.cmake
    COMMENT "Checking shader ${file} ${definitions}"
    VERBATIM)
  set(shader_check_outputs ${shader_check_outputs} ${variant}.spv PARENT_SCOPE)
endfunction()

set(image_parts builtin_image.glsl footprint_sample.glsl)
file(GLOB shader_files RELATIVE ${shader_dir} CONFIGURE_DEPENDS ${shader_dir}/*.vert ${shader_dir}/*.frag
     ${shader_dir}/*.comp)
foreach(file IN LISTS shader_files)
  if(file MATCHES "^(quad_.*\\.vert|surface_composite\\.frag)$")
    lumora_check_shader(${file})
  elseif(file STREQUAL "object_pixel.frag")
    foreach(layer 1 2 3)
      lumora_check_shader(${file} PARTS ${image_parts} object_constants.glsl DEFINITIONS "TEXTURED" "LAYER ${layer}")
      lumora_check_shader(${file} PARTS ${image_parts} object_constants.glsl DEFINITIONS "LAYER ${layer}")
    endforeach()
  elseif(file MATCHES "^object_0.*\\.frag$")
    lumora_check_shader(${file} PARTS builtin_image.glsl)
  elseif(file STREQUAL "object_vertex.vert")
    lumora_check_shader(${file} PARTS builtin_vertex.glsl object_constants.glsl DEFINITIONS "TEXTURED" "NORMALS")
    lumora_check_shader(${file} PARTS builtin_vertex.glsl object_constants.glsl)
  elseif(file MATCHES "\\.vert$")
    lumora_check_shader(${file} PARTS builtin_vertex.glsl)
  elseif(file MATCHES "^compute_.*\\.comp$")
    lumora_check_shader(${file} PARTS builtin_compute.glsl)
  elseif(file STREQUAL "blur_box.comp")
    lumora_check_shader(${file} DEFINITIONS "TYPE 0" "HORIZONTAL" "LINES_PER_GROUP 8")
  elseif(file MATCHES "\\.comp$")
    lumora_check_shader(${file})
  else()
    lumora_check_shader(${file} PARTS ${image_parts})
  endif()
endforeach()
add_custom_target(shader_check ALL DEPENDS ${shader_check_outputs})
