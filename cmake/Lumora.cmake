# Shared build helpers. Every subsystem folder is one static library named after the folder
# ("platform/text" -> platform_text); its sources are the .cpp files of the folder.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)

# The standard headers nearly every library source reads, parsed once into one precompiled header
# that all libraries share (their compile flags match). The fuzz build's clang would refuse a
# header built with other sanitizer flags, so it parses them as before.
if(NOT LUMORA2_FUZZ)
  set(LUMORA_LIBRARY_PCH <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map>
      <memory> <mutex> <optional> <string> <string_view> <unordered_map> <utility> <vector>)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/lumora_pch.cpp CONTENT "// The owner of the libraries' shared precompiled header.\n")
  add_library(lumora_pch STATIC ${PROJECT_BINARY_DIR}/generated/lumora_pch.cpp)
  target_precompile_headers(lumora_pch PRIVATE ${LUMORA_LIBRARY_PCH})
endif()

# lumora_library(<target> [DEPS <targets...>])
function(lumora_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(TARGET lumora_pch)
    target_precompile_headers(${target} REUSE_FROM lumora_pch)
  endif()
endfunction()

# Sources that cannot share a unity batch with their neighbours (they define the same file-local
# names, or check what their own includes bring in); they are compiled on their own. Matched by
# file name, so that a file keeps its place here when it moves to another folder. Applied to every
# target of the tree once all folders are read (lumora_apply_unity_exclusions, called last).
set(LUMORA_UNITY_EXCLUDED
  # Builds against the framework tests' stand-ins of the model, which the real classes of its
  # neighbours would meet in one batch.
  tests/script/script_effect_function_test.cpp
  app/program_entry.cpp
  effects/arrangement_filters.cpp
  effects/audio_filters.cpp
  effects/blur_filters.cpp
  effects/clip_filters.cpp
  effects/color_filters.cpp
  effects/decoration_filters.cpp
  effects/deformation_filters.cpp
  effects/displacement_filters.cpp
  effects/key_filters.cpp
  effects/light_filters.cpp
  effects/processing_filters.cpp
  effects/scene_change_transitions.cpp
  effects/text_input.cpp
  effects/yuv_setting.cpp
  io/avi_file_reader.cpp
  io/external_input_plugin.cpp
  io/input_pipe32.cpp
  # The hosts' client sides name their places and their catch logger alike.
  hosts/input/input_pipe32_client.cpp
  hosts/output/output_pipe32_client.cpp
  io/input_plugin_records.cpp
  io/input_service.cpp
  io/output_pipe32.cpp
  io/video_decompressor.cpp
  io/wave_file_reader.cpp
  media/png_codec.cpp
  render/cache/image_cache.cpp
  render/cache/render_source.cpp
  render/object_list.cpp
  render/render_video_worker.cpp
  render/video_render_section.cpp
  tests/app/image_cache_gui_test.cpp
  tests/app/output_anchor_gui_test.cpp
  tests/app/render_frame_gui_test.cpp
  tests/app/transforms_gui_test.cpp
  tests/app/x_display.cpp
  tests/effect/anchor_list_test.cpp
  tests/effect/input_movie_effect_test.cpp
  tests/effect/output_draw_test.cpp
  tests/effects/basic_render_test.cpp
  tests/effects/blur_render_test.cpp
  tests/effects/clip_render_test.cpp
  tests/effects/deformation_render_test.cpp
  tests/effects/displacement_render_test.cpp
  tests/effects/image_sources_test.cpp
  tests/effects/kept_texture_render_test.cpp
  tests/effects/part_filter_test.cpp
  tests/effects/processing_render_test.cpp
  tests/effects/scene_change_test.cpp
  tests/effects/whole_frame_movie_render_test.cpp
  tests/foundation/translate_service_test.cpp
  tests/hosts/input/input_pipe32_test.cpp
  tests/hosts/output/output_pipe32_test.cpp
  tests/io/avi_file_save_test.cpp
  tests/io/input_service_test.cpp
  tests/media/builtin_shader_test.cpp
  tests/media/image_copy_test.cpp
  tests/media/orientation_test.cpp
  tests/media/public_api_draw_test.cpp
  tests/media/render_buffer_test.cpp
  tests/media/resource_buffer_test.cpp
  tests/media/resource_service_test.cpp
  tests/media/shader_compile_test.cpp
  tests/model/project_file_test.cpp
  tests/render/cache/image_cache_test.cpp
  tests/render/cache/preload_cache_test.cpp
  tests/render/cache/scene_audio_test.cpp
  tests/ui/window/panel_layout_test.cpp
  tests/ui/window/window_client_test.cpp
  # Includes every panel's header only to release the panels: on its own, a change to one panel's
  # header rebuilds this small file rather than the batch of its neighbours.
  app/panels.cpp
  # Define the libraries' own functions, each in an object of its own.
  platform/media/ffmpeg_on_demand.cpp
  platform/audio/sdl_on_demand.cpp)

function(lumora_apply_unity_exclusions directory)
  set(excluded_names)
  foreach(path IN LISTS LUMORA_UNITY_EXCLUDED)
    cmake_path(GET path FILENAME file_name)
    list(APPEND excluded_names ${file_name})
  endforeach()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir})
      cmake_path(GET source FILENAME file_name)
      if(file_name IN_LIST excluded_names)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    lumora_apply_unity_exclusions(${subdirectory})
  endforeach()
endfunction()

# The settings of every program and library built from tests/: one debug level and one
# optimisation level lower than the libraries (line tables and function names are enough for a
# failing test's stack) and the
# precompiled GoogleTest and standard headers of lumora_test_main (tests/CMakeLists.txt), shared
# because the flags match.
function(lumora_test_settings target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  # The code under test lives in the libraries at full optimisation; the tests' own code (mostly
  # GoogleTest's templates) runs little (well under 1 % of a drawing test's CPU time), while a test
  # batch takes 10-26 % less compiler time at -O0 than at -O1.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  # Three GCC 12 warnings that only these build settings raise, all false for tests: in a unity
  # batch a test class (outside the file's unnamed namespace) deriving from a fixture inside it
  # looks like a header's class that would break the one-definition rule (-Wsubobject-linkage);
  # with the standard library read from the precompiled header, a short char16_t literal copied
  # into a string is taken for a read past its end (-Wstringop-overread), and a string built from a
  # literal inside a batch for a copy past its object or into a smaller region (-Warray-bounds,
  # -Wstringop-overflow, both inside memcpy).
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-stringop-overread -Wno-array-bounds
                                           -Wno-stringop-overflow)
  if(TARGET lumora_test_pch AND NOT target STREQUAL "lumora_test_pch")
    target_precompile_headers(${target} REUSE_FROM lumora_test_pch)
    # The header is compiled for libraries (-fPIC); a program compiled with -fPIE could not use it.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE -fPIC)
    endif()
  endif()
endfunction()

# Test files whose tests drive the whole screen (a window manager, pointer and keys sent with
# xdotool): their tests take the lock "whole_screen", so that they run one after another while
# every other display test runs in parallel, and carry the extra label "screen". Named by file
# name, in whatever folder.
set(LUMORA_WHOLE_SCREEN_TESTS main_window_gui_test.cpp menu_gui_test.cpp mouse_input_gui_test.cpp
    panel_docking_gui_test.cpp program_input_gui_test.cpp)
# Test files whose tests need a small screen (1280x720, the smallest the program is made for): their
# suites run on displays of that size (LUMORA2_TEST_SCREEN for tools/with_display.sh).
set(LUMORA_SMALL_SCREEN_TESTS small_screen_gui_test.cpp)

# Test cases run in batches, several in one process: each process pays once for loading the
# software GL driver, making its context and compiling the shaders, which costs a drawing test
# more than its own work. A batch is a GoogleTest suite, cut into runs of at most this many cases
# so that a long suite still spreads over the cores (cmake/LumoraTestBatches.cmake).
set(LUMORA_TEST_BATCH_SIZE 20)
# Suites whose cases each need a process of their own, with the reason.
set(LUMORA_ISOLATED_TEST_SUITES)

# lumora_discover_tests(<target> [TAG <suffix>] [FILTER <gtest filter>] LABEL <label> [LOCK <lock>]
#                       [SCREEN <width>x<height>x<depth>])
# After each build of the test program, lists its cases and adds their batches as CTest tests
# carrying the label (and resource lock). Their reports go to build/test-reports/; the number of
# cases of each batch to a file that build/test-cases.txt names (read by test.sh).
function(lumora_discover_tests target)
  cmake_parse_arguments(ARG "" "TAG;FILTER;LABEL;LOCK;SCREEN" "" ${ARGN})
  set(tag ${target}${ARG_TAG})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${tag}_batches.cmake)
  set(cases_file ${CMAKE_CURRENT_BINARY_DIR}/${tag}_cases.txt)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${tag}_include.cmake)
  get_target_property(launcher ${target} CROSSCOMPILING_EMULATOR)
  if(NOT launcher)
    set(launcher "")
  endif()
  list(JOIN LUMORA_ISOLATED_TEST_SUITES ":" isolated)
  add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS ${ctest_file} ${cases_file}
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "LAUNCHER=${launcher}"
            -D "FILTER=${ARG_FILTER}" -D "TAG=${tag}" -D "CTEST_FILE=${ctest_file}"
            -D "CASES_FILE=${cases_file}" -D "REPORTS=${PROJECT_BINARY_DIR}/test-reports"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D "LABEL=${ARG_LABEL}"
            -D "ENVIRONMENT=LUMORA2_TEST_SOURCE=${PROJECT_SOURCE_DIR}" -D "LOCK=${ARG_LOCK}" -D "SCREEN=${ARG_SCREEN}"
            -D "BATCH_SIZE=${LUMORA_TEST_BATCH_SIZE}" -D "ISOLATED=${isolated}" -D TIMEOUT=60
            -P ${PROJECT_SOURCE_DIR}/cmake/LumoraTestBatches.cmake
    VERBATIM)
  file(WRITE ${include_file} "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\n"
                             "else()\n  add_test(${tag}_NOT_BUILT ${tag}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  set_property(GLOBAL APPEND PROPERTY LUMORA_TEST_CASES_FILES ${cases_file})
endfunction()

# lumora_tests(<folder> [DEPS <targets...>] [LABELS <labels...>])
# Test sources are tests/<folder>/*_test.cpp; files named *_gui_test.cpp need a display and form a
# second executable labelled "gui", whose every test process runs on an X display of its own
# (tools/with_display.sh). The folder's other .cpp files are compiled once into test_<folder>_support
# for both programs. Their cases run in batches (lumora_discover_tests).
function(lumora_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name ${folder})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB gui CONFIGURE_DEPENDS ${dir}/*_gui_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM support ${all})
  # Support built once for every folder (tests/CMakeLists.txt) is linked, not compiled again.
  if(LUMORA_SHARED_TEST_SUPPORT)
    list(REMOVE_ITEM support ${LUMORA_SHARED_TEST_SUPPORT})
  endif()
  set(support_target)
  if(support)
    set(support_target test_${name}_support)
    add_library(${support_target} OBJECT ${support})
    target_link_libraries(${support_target} PUBLIC ${ARG_DEPS} lumora_test_main)
    lumora_test_settings(${support_target})
  endif()
  # Every test carries one label: the folder, joined by ":" with "gui" and any extra labels.
  # `ctest -L` takes a pattern, so `-L platform/gtk` and `-L gui` both still find these tests.
  list(JOIN ARG_LABELS ":" extra)
  set(plain_label ${folder})
  set(gui_label ${folder}:gui)
  if(extra)
    string(APPEND plain_label ":${extra}")
    string(APPEND gui_label ":${extra}")
  endif()
  set(plain ${all})
  if(gui)
    list(REMOVE_ITEM plain ${gui})
  endif()
  if(plain)
    add_executable(test_${name} ${plain})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} lumora_test_main ${support_target})
    lumora_test_settings(test_${name})
    lumora_discover_tests(test_${name} LABEL "${plain_label}")
  endif()
  if(gui)
    add_executable(test_${name}_gui ${gui})
    target_link_libraries(test_${name}_gui PRIVATE ${ARG_DEPS} lumora_test_main ${support_target})
    lumora_test_settings(test_${name}_gui)
    set_target_properties(test_${name}_gui PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with_display.sh)
    # The suites of the whole-screen files, found in their sources, form the serial group; those of
    # the small-screen files a group of their own.
    set(screen_suites)
    set(small_suites)
    foreach(source IN LISTS gui)
      get_filename_component(file_name ${source} NAME)
      set(group)
      if(file_name IN_LIST LUMORA_WHOLE_SCREEN_TESTS)
        set(group screen_suites)
      elseif(file_name IN_LIST LUMORA_SMALL_SCREEN_TESTS)
        set(group small_suites)
      endif()
      if(group)
        file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\( *[A-Za-z0-9_]+")
        foreach(line IN LISTS lines)
          string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+).*" "\\1" suite "${line}")
          list(APPEND ${group} "${suite}.*" "*/${suite}.*")
        endforeach()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES screen_suites)
    list(REMOVE_DUPLICATES small_suites)
    set(other_filter ${screen_suites} ${small_suites})
    if(other_filter)
      list(JOIN other_filter ":" other_filter)
      lumora_discover_tests(test_${name}_gui FILTER "-${other_filter}" LABEL "${gui_label}")
    else()
      lumora_discover_tests(test_${name}_gui LABEL "${gui_label}")
    endif()
    if(screen_suites)
      list(JOIN screen_suites ":" screen_filter)
      lumora_discover_tests(test_${name}_gui TAG _screen FILTER "${screen_filter}" LABEL "${gui_label}:screen"
                            LOCK whole_screen)
    endif()
    if(small_suites)
      list(JOIN small_suites ":" small_filter)
      lumora_discover_tests(test_${name}_gui TAG _small FILTER "${small_filter}" LABEL "${gui_label}"
                            SCREEN 1280x720x24)
    endif()
  endif()
endfunction()
