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

# The parts and variants of shader_variants.def, which the program includes as well.
set(variants_file ${shader_dir}/shader_variants.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${variants_file})
file(STRINGS ${variants_file} variant_lines REGEX "^[A-Z_]+\\(")
set(listed_files)
set(checked_variants)
foreach(line IN LISTS variant_lines)
  if(line MATCHES "^SHADER_PARTS\\(([A-Za-z]+), \"([^\"]*)\"\\)$")
    string(REPLACE "|" ";" parts_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^[A-Z_]+\\(\"([^\"]+)\", ([A-Za-z]+), \"([^\"]*)\"\\)$")
    set(file ${CMAKE_MATCH_1})
    set(parts ${parts_${CMAKE_MATCH_2}})
    string(REPLACE "|" ";" definitions "${CMAKE_MATCH_3}")
    list(APPEND listed_files ${file})
    # Variants that compute the same are listed once per slot and checked once.
    set(variant "${file}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
    if(NOT variant IN_LIST checked_variants)
      list(APPEND checked_variants "${variant}")
      lumora_check_shader(${file} PARTS ${parts} DEFINITIONS ${definitions})
    endif()
  else()
    message(FATAL_ERROR "shaders/shader_variants.def: cannot read the line \"${line}\"")
  endif()
endforeach()

file(GLOB shader_files RELATIVE ${shader_dir} CONFIGURE_DEPENDS ${shader_dir}/*.vert ${shader_dir}/*.frag
     ${shader_dir}/*.comp)
foreach(file IN LISTS shader_files)
  if(file IN_LIST listed_files)
    continue()
  elseif(file MATCHES "^(quad_.*\\.vert|surface_composite\\.frag)$")
    lumora_check_shader(${file} PARTS ${parts_none})
  elseif(file MATCHES "^object_0.*\\.frag$")
    lumora_check_shader(${file} PARTS ${parts_objectPass})
  elseif(file MATCHES "\\.vert$")
    lumora_check_shader(${file} PARTS ${parts_vertex})
  elseif(file MATCHES "^compute_.*\\.comp$")
    lumora_check_shader(${file} PARTS ${parts_compute})
  elseif(file MATCHES "\\.comp$")
    lumora_check_shader(${file} PARTS ${parts_none})
  else()
    lumora_check_shader(${file} PARTS ${parts_image})
  endif()
endforeach()
add_custom_target(shader_check ALL DEPENDS ${shader_check_outputs})
