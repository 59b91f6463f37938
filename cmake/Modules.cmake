# cove_module(NAME SOURCES... [DEPS ...]) makes one engine module: a static
# library whose public headers are reached as <engine/NAME/header.h>. DEPS names
# the engine modules (cove_<x>) its files include, and the libraries it uses; the
# test run's layer check (tools/check-layers, docs/architecture.md "Layers") fails
# when the includes and the declared modules disagree.
function(cove_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(cove_${name} STATIC ${M_SOURCES})
  target_include_directories(cove_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(M_DEPS)
    target_link_libraries(cove_${name} PUBLIC ${M_DEPS})
  endif()
endfunction()
