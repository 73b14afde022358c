# What keeps a cold build short without changing what is built: the
# compiler cache, a fast linker, line-table debug information, and
# precompiled headers for the few headers nearly every file includes.
# scripts/build-times shows where a build's time went.
include(CheckLinkerFlag)

# ---- the compiler cache ---------------------------------------------------------
# ccache caches compiles that use a precompiled header only with these two
# sloppiness settings; the user's own settings are kept beside them.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  execute_process(COMMAND ${CCACHE_PROGRAM} --get-config sloppiness
                  OUTPUT_VARIABLE qm_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "[, ]+" ";" qm_sloppiness "${qm_sloppiness}")
  list(APPEND qm_sloppiness pch_defines time_macros)
  list(REMOVE_ITEM qm_sloppiness "")
  list(REMOVE_DUPLICATES qm_sloppiness)
  list(JOIN qm_sloppiness "," qm_sloppiness)
  set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=${qm_sloppiness} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# ---- the linker -----------------------------------------------------------------
# mold, else lld: either links the test binaries many times faster than GNU ld.
option(QM_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(QM_FAST_LINKER)
  check_linker_flag(CXX "-fuse-ld=mold" QM_HAVE_MOLD)
  if(QM_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  else()
    check_linker_flag(CXX "-fuse-ld=lld" QM_HAVE_LLD)
    if(QM_HAVE_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()

# ---- debug information ----------------------------------------------------------
# Line tables and functions (inlined ones too) are what backtraces, profilers
# and the panic reports' stacks read; variables and types cost a quarter of
# every compile and four times the disk. QM_FULL_DEBUG_INFO brings them back.
option(QM_FULL_DEBUG_INFO "Full debug information (variables, types) in RelWithDebInfo builds" OFF)
if(NOT QM_FULL_DEBUG_INFO)
  add_compile_options("$<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:C,CXX>>:-g1>")
endif()

# ---- precompiled headers --------------------------------------------------------
# A precompiled header is used only where every macro it looks at is defined
# as when it was made: -pthread (which defines _REENTRANT) comes with some
# pkg-config modules, so every file gets it; the program is threaded anyway.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-pthread>")

# Only outside headers: they never change, so the precompiled header is the
# same in every checkout and the compiler cache shares it between them.
set(QM_PCH_PROGRAM_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view> <unordered_map>
  <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
set(QM_PCH_TEST_HEADERS ${QM_PCH_PROGRAM_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# qm_pch_holder(<name> <headers> <libraries>): a target that only makes the
# precompiled header; others take it with REUSE_FROM. It links what brings
# the headers' macros (FMT_SHARED, GTEST_HAS_PTHREAD), as its users do.
function(qm_pch_holder name headers libraries)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// only here to make the precompiled header\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${libraries})
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Every C++ target below `dir` that has no precompiled header of its own
# takes the tests' set when it links GoogleTest and the program's otherwise.
# Runs after all targets exist, so targets added later need nothing.
function(qm_share_precompiled_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^qm_pch_")
      continue()
    endif()
    get_target_property(off ${target} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(off OR own OR reused)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM qm_pch_tests)
    else()
      target_precompile_headers(${target} REUSE_FROM qm_pch_program)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qm_share_precompiled_headers(${subdir})
  endforeach()
endfunction()
