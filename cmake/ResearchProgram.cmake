# research_programs(LIST_FILE)
# Reads the program list (lines "NAME DIMENSION", '#' starts a comment) into
# RESEARCH_PROGRAMS and RESEARCH_PROGRAM_DIMENSIONS, in order.
function(read_research_programs LIST_FILE)
  file(STRINGS ${LIST_FILE} lines REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIST_FILE})
  set(names "")
  set(dimensions "")
  foreach(line ${lines})
    string(REGEX MATCH "^([^ ]+) +(line|plane)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "${LIST_FILE}: not 'NAME line' or 'NAME plane': '${line}'")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND dimensions ${CMAKE_MATCH_2})
  endforeach()
  set(RESEARCH_PROGRAMS ${names} PARENT_SCOPE)
  set(RESEARCH_PROGRAM_DIMENSIONS ${dimensions} PARENT_SCOPE)
endfunction()

# add_research_program(NAME DIMENSION)
# Builds the executable NAME from programs/NAME/definition.hpp, a generated main and a
# generated unit of its runs of the other targets, linked with the dimension's library
# (line for the line, plane for the plane).
function(add_research_program NAME DIMENSION)
  string(REPLACE "-" "_" NAMESPACE ${NAME})
  set(main ${CMAKE_CURRENT_BINARY_DIR}/${NAME}/main.cpp)
  set(targets ${CMAKE_CURRENT_BINARY_DIR}/${NAME}/targets.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_main.cpp.in ${main} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_targets.cpp.in ${targets} @ONLY)
  add_executable(${NAME} ${main} ${targets})
  if(DIMENSION STREQUAL line)
    target_link_libraries(${NAME} PRIVATE line project_options)
  else()
    target_link_libraries(${NAME} PRIVATE plane project_options)
  endif()
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# write_program_list_headers(FOLDER)
# Writes FOLDER/program_list.hpp, FOLDER/line_programs.hpp and FOLDER/plane_programs.hpp
# from RESEARCH_PROGRAMS and RESEARCH_PROGRAM_DIMENSIONS, in the list's order. A header is
# rewritten only when its text changes, so that an unchanged list rebuilds nothing.
function(write_program_list_headers FOLDER)
  set(rows "")
  set(count 0)
  foreach(dimension line plane)
    set(includes_${dimension} "")
    set(visits_${dimension} "")
  endforeach()
  foreach(name dimension IN ZIP_LISTS RESEARCH_PROGRAMS RESEARCH_PROGRAM_DIMENSIONS)
    string(REPLACE "-" "_" namespace ${name})
    string(APPEND rows "    Program{\"${name}\", Dimension::${dimension}},\n")
    math(EXPR count "${count} + 1")
    string(APPEND includes_${dimension} "#include \"programs/${name}/definition.hpp\"\n")
    string(APPEND visits_${dimension}
           "  visit.template operator()<${namespace}::Definition>(std::string_view(\"${name}\"));\n")
  endforeach()
  set(header "// Made by CMake from programs/list: every program, in the list's order.
#pragma once

#include <array>
#include <string_view>

namespace program_list {

enum class Dimension { line, plane };

struct Program {
  std::string_view name;
  Dimension dimension;
};

inline constexpr std::array<Program, ${count}> programs{
${rows}};

}  // namespace program_list
")
  file(CONFIGURE OUTPUT ${FOLDER}/program_list.hpp CONTENT "${header}" @ONLY)
  foreach(dimension line plane)
    set(text "// Made by CMake from programs/list: each ${dimension} program's definition.
#pragma once

#include <string_view>

${includes_${dimension}}
namespace program_list {

// Calls visit.template operator()<Definition>(name) for each ${dimension} program, in the
// list's order.
template <class Visit>
void each_${dimension}_program(Visit&& visit) {
${visits_${dimension}}}

}  // namespace program_list
")
    file(CONFIGURE OUTPUT ${FOLDER}/${dimension}_programs.hpp CONTENT "${text}" @ONLY)
  endforeach()
endfunction()
