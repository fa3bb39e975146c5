# Shared build helpers. Every subsystem folder is one static library named after the folder
# ("platform/text" -> platform_text); its sources are the .cpp files of the folder.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)

# lumora_library(<target> [DEPS <targets...>])
function(lumora_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# lumora_tests(<folder> [DEPS <targets...>])
# Test sources are tests/<folder>/*_test.cpp; files named *_gui_test.cpp need a display and form a
# second executable labelled "gui". Each GoogleTest case becomes one CTest test.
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
  # gtest_discover_tests passes its properties on through several unquoted expansions, which split
  # a list of labels apart (and then misread the properties after it), so every test carries one
  # label: the folder, joined by ":" with "gui" and any extra labels. `ctest -L` takes a pattern,
  # so `-L platform/gtk` and `-L gui` both still find these tests.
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
    add_executable(test_${name} ${plain} ${support})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} lumora_test_main)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${plain_label}" ENVIRONMENT "LUMORA2_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
  endif()
  if(gui)
    add_executable(test_${name}_gui ${gui} ${support})
    target_link_libraries(test_${name}_gui PRIVATE ${ARG_DEPS} lumora_test_main)
    gtest_discover_tests(test_${name}_gui DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${gui_label}" ENVIRONMENT "LUMORA2_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
