# Fuzz targets.
#
# vc_fuzz_target(NAME SOURCES ... [DEPS ...] CORPUS <dir>)
#
# SOURCES define `extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)`
# (and optionally LLVMFuzzerInitialize). Every build gets replay_NAME, which
# feeds each file of CORPUS through that entry point and is registered as the
# CTest test fuzz_replay_NAME, so inputs that once crashed stay fixed.
# With -DVC_FUZZ=ON and clang, fuzz_NAME is built too: the real libFuzzer
# binary. See fuzz/README.md.

option(VC_FUZZ "Also build libFuzzer binaries for the fuzz targets (clang only)" OFF)

set(VC_FUZZ_SANITIZERS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(VC_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "VC_FUZZ needs clang (configure with CXX=clang++); only the corpus replay tests are built")
endif()

if(NOT TARGET vc_fuzz_replay_main)
  add_library(vc_fuzz_replay_main STATIC ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
endif()

# libFuzzer is only as good as the coverage it sees, so the libraries a fuzz
# target exercises are compiled with coverage hooks and the same sanitizers.
# The change stays inside a VC_FUZZ build; each library is touched once even
# when several fuzz targets share it.
function(_vc_fuzz_instrument target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR NOT type MATCHES "STATIC_LIBRARY|OBJECT_LIBRARY")
    return()
  endif()
  get_property(done GLOBAL PROPERTY VC_FUZZ_INSTRUMENTED)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY VC_FUZZ_INSTRUMENTED ${target})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  if(NOT VC_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
  get_target_property(deps ${target} LINK_LIBRARIES)
  if(deps)
    foreach(dep IN LISTS deps)
      _vc_fuzz_instrument(${dep})
    endforeach()
  endif()
endfunction()

function(vc_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "vc_fuzz_target(${name}) needs SOURCES and CORPUS")
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "vc_fuzz_target(${name}): corpus folder ${corpus} does not exist")
  endif()

  add_executable(replay_${name} ${F_SOURCES})
  target_include_directories(replay_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(replay_${name} PRIVATE vc_fuzz_replay_main ${F_DEPS})
  add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz TIMEOUT 120)

  if(VC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(dep IN LISTS F_DEPS)
      _vc_fuzz_instrument(${dep})
    endforeach()
    add_executable(fuzz_${name} ${F_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
    target_compile_options(fuzz_${name} PRIVATE ${VC_FUZZ_SANITIZERS})
    target_link_options(fuzz_${name} PRIVATE ${VC_FUZZ_SANITIZERS})
  endif()
endfunction()
