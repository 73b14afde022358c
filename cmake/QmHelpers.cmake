include(${CMAKE_CURRENT_LIST_DIR}/QmLayers.cmake)

# qm_library(<name> [LAYER <layer>] SOURCES ... [DEPS ...] [PKG ...])
# PKG modules are private: their headers stay inside the folder that wraps them.
# One static library per subsystem folder, named qm_<name>, with src/ on the
# include path so headers are included as "store/app_store.h". Its layer comes
# from QM_LAYER_TABLE (cmake/QmLayers.cmake) by name, or from LAYER.
function(qm_library name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;DEPS;PKG" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(qm_${name} INTERFACE)
    target_include_directories(qm_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(qm_${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(qm_${name} STATIC ${ARG_SOURCES})
    target_include_directories(qm_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(qm_${name} PUBLIC ${ARG_DEPS})
    foreach(pkg IN LISTS ARG_PKG)
      target_link_libraries(qm_${name} PRIVATE PkgConfig::${pkg})
    endforeach()
  endif()
  qm_register_layer(${name} "${ARG_LAYER}")
endfunction()

# qm_pkg(<NAME> <module...>) imports a pkg-config module once as PkgConfig::<NAME>.
macro(qm_pkg name)
  if(NOT TARGET PkgConfig::${name})
    pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
  endif()
endmacro()

# qm_test(<name> SOURCES ... DEPS ... [LABELS ...] [WRAPPER desktop|keyring])
# One GoogleTest binary per subsystem; WRAPPER runs it inside the desktop
# harness (Xvfb, a window manager, a D-Bus session) that scripts/with-desktop sets up.
function(qm_test name)
  cmake_parse_arguments(ARG "" "WRAPPER;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    QM_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}" QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ARG_WRAPPER)
    set(cmd ${CMAKE_SOURCE_DIR}/scripts/with-desktop $<TARGET_FILE:test_${name}>)
  else()
    set(cmd $<TARGET_FILE:test_${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()
