# add_research_program(NAME LIBRARIES lib...)
# Builds programs/NAME/*.cpp into the executable NAME, linked with the named
# subsystem libraries. A program folder holds only its main, its settings and
# the model functions it replaces.
function(add_research_program NAME)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}/*.cpp)
  add_executable(${NAME} ${sources})
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBRARIES} project_options)
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY RESEARCH_PROGRAMS ${NAME})
endfunction()
