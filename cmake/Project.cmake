# Shared helpers for the folders of the tree.
include(${CMAKE_CURRENT_LIST_DIR}/Layering.cmake)
#
# tamblero_library(NAME SOURCES ... [DEPS ...])
#   One static library per folder; the repository root is on the include path,
#   so headers are included as "platform/core/Classes.h", "archive/arcZip.h", ...
function(tamblero_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tamblero_layering_watch_directory()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  tamblero_unity_build(${name})
endfunction()

# Libraries and tools are unity builds: their sources are compiled
# TAMBLERO_UNITY_BATCH at a time, as one unit, so the headers they share
# (Qt, nlohmann-json, the class library) are read and instantiated once a
# batch. On two cores this halves their compile time (plain pass 248 s to
# 125 s, sanitizer pass 459 s to 210 s); larger batches gained under a tenth
# more, and a batch of 8 keeps rebuilding one changed source short. In one unit a source sees the file-local helpers, using-directives
# and macros of the sources before it, so every file-local name is unique
# within its target: the ctest layering.unity of the sanitizer pass checks it
# (cmake/NOTES.md), and scripts/unity-check shows by hand that every call
# binds as it does when the sources are compiled one by one.
# -DTAMBLERO_UNITY=OFF compiles them one by one.
option(TAMBLERO_UNITY "Compile the libraries' and tools' sources in batches (unity builds)" ON)
set(TAMBLERO_UNITY_BATCH 8 CACHE STRING "Sources a unit of a library's or tool's unity build")
# As in the tests' units, GCC takes a source's file-local types in a unit for
# ones in a header (-Wsubobject-linkage); they are not.
function(tamblero_unity_build name)
  if(TAMBLERO_UNITY)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${TAMBLERO_UNITY_BATCH})
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tamblero_tests(NAME LABEL label SOURCES ... [DEPS ...] [PROGRAMS ...] [ENV VAR=value ...])
#   A GoogleTest executable whose tests are registered with ctest, each
#   labelled with the subsystem's label; it links the shared test-support
#   library (tests/support). PROGRAMS are the programs its tests run: they
#   are built before it, and test_support::tool_path() finds each where the
#   build put it (TAMBLERO_PROGRAM_<NAME>=$<TARGET_FILE:program>).
function(tamblero_tests name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "SOURCES;DEPS;PROGRAMS;ENV" ${ARGN})
  tamblero_layering_watch_directory()
  add_executable(${name} ${A_SOURCES})
  set_property(TARGET ${name} PROPERTY TAMBLERO_KIND test)
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gtest_main GTest::gmock)
  tamblero_test_build_settings(${name})
  target_compile_definitions(${name} PRIVATE
    TAMBLERO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAMBLERO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The environment goes through env(1) as the test's launcher: ctest's
  # ENVIRONMENT property cannot carry a list through gtest_discover_tests.
  # TAMBLERO_BIN_DIR tells test_support::tool_path() that ctest runs the test.
  set(env "TAMBLERO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "TAMBLERO_BIN_DIR=${PROJECT_BINARY_DIR}/bin" ${A_ENV})
  foreach(program ${A_PROGRAMS})
    string(MAKE_C_IDENTIFIER "${program}" id)
    string(TOUPPER "${id}" id)
    list(APPEND env "TAMBLERO_PROGRAM_${id}=$<TARGET_FILE:${program}>")
  endforeach()
  if(A_PROGRAMS)
    add_dependencies(${name} ${A_PROGRAMS})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  # add_test() puts the launcher before a target's command as it stands, its
  # $<TARGET_FILE:...> unevaluated: a test added by hand runs
  # "/usr/bin/env ${TAMBLERO_TEST_ENV} $<TARGET_FILE:NAME>" instead.
  set_target_properties(${name} PROPERTIES TAMBLERO_TEST_ENV "${env}")
  # One label a test: a list cannot pass through gtest_discover_tests either.
  list(GET A_LABEL 0 label)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT ${A_TIMEOUT})
endfunction()

# tamblero_tool(NAME SOURCES ... [DEPS ...]): a command-line tool in build/bin.
function(tamblero_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tamblero_layering_watch_directory()
  add_executable(${name} ${A_SOURCES})
  set_property(TARGET ${name} PROPERTY TAMBLERO_KIND tool)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  tamblero_unity_build(${name})
endfunction()

# tamblero_fuzz_target(NAME SOURCE file... LIBRARY lib [LIBS -l...] [TOOLS tool...])
#   A libFuzzer program made from SOURCE (its <Program>Main.cpp first) and LIBRARY, in the fuzz
#   configuration only (TAMBLERO_FUZZ, configured with clang++, where every
#   library is compiled once with the fuzzer's coverage and the sanitizers);
#   LIBS are the system libraries it links. scripts/fuzz builds and runs them.
#   The plain and sanitizer passes make NAME_replay instead, the same SOURCE
#   with the replay of tests/fuzz (FuzzReplay.h), and the test fuzz.NAME (label fuzz)
#   that replays the program's seeds and saved findings through it
#   (tests/fuzz/replay.sh); TOOLS are the programs its seeds.sh runs.
function(tamblero_fuzz_target name)
  cmake_parse_arguments(A "" "LIBRARY" "SOURCE;LIBS;TOOLS" ${ARGN})
  if(NOT TAMBLERO_FUZZ)
    add_executable(${name}_replay ${A_SOURCE} ${PROJECT_BINARY_DIR}/tests/fuzz/FuzzReplayMain.cpp)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE ${A_LIBRARY} ${A_LIBS} fuzz_replay)
    foreach(tool ${A_TOOLS})
      add_dependencies(${name}_replay ${tool})
    endforeach()
    add_test(NAME fuzz.${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/replay.sh ${name} $<TARGET_FILE:${name}_replay> ${PROJECT_BINARY_DIR}/bin)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
    return()
  endif()
  add_executable(${name} ${A_SOURCE})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBRARY} ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# How test executables are compiled. The code under test is built as the
# pass builds it; the tests' own code (GoogleTest's macros, tables of cases)
# is compiled at -O0 in both passes, where it is compiled most cheaply (at
# -O1 the plain pass's test units took a fifth longer, 607 s of compiling
# against 504 s on two cores; the tests' time goes to the code under test and
# the programs they start, and the layering check reads the larger objects
# in a few seconds more), and a target's test sources are compiled together
# (a unity build), so GoogleTest and the project's headers are read and
# instantiated once a target.
# A test source's file-local names are unique within its target, as a
# library's (layering.unity).
# GCC takes file-local classes under test fixtures in a unity unit for ones
# in a header (-Wsubobject-linkage); they are not.
function(tamblero_test_build_settings name)
  target_compile_options(${name} PRIVATE -O0 -Wno-subobject-linkage)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 0)
  tamblero_test_code(${name})
endfunction()

# tamblero_test_code(NAME): what sets test code apart in both passes.
# - The sanitizer pass instruments the libraries and tools under test, not
#   the tests' own code (a test executable, a test-support library, a program
#   of a tests/ folder): instrumenting it cost a quarter of its compile time,
#   and what the pass looks for is in the code under test, which stays
#   instrumented; the test programs link the sanitizers' runtimes as before,
#   so a fault of a library called from a test is still reported. Test code
#   asks for TAMBLERO_SANITIZE to know the pass.
# - Test programs are not position independent (-no-pie): they are never
#   shipped, and one is started for every test, which would otherwise
#   relocate the whole executable first (under the sanitizers a third of a
#   short test's time: 0.22 s against 0.15 s). The tools stay PIE in the plain
#   pass (users run them); in the sanitizer pass every program is -no-pie.
function(tamblero_test_code name)
  if(TAMBLERO_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    # A product source that a test compiles in (report/ui's BuilderTool.cpp)
    # is code under test: it stays instrumented (and out of the unity unit).
    get_target_property(sources ${name} SOURCES)
    get_target_property(source_dir ${name} SOURCE_DIR)
    foreach(src ${sources})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      if(NOT path MATCHES "(^|/)tests/")
        set_property(SOURCE ${src} TARGET_DIRECTORY ${name} APPEND PROPERTY COMPILE_OPTIONS ${TAMBLERO_SANITIZE_FLAGS})
      endif()
    endforeach()
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${name} PRIVATE -no-pie)
  endif()
endfunction()

# Test code that is not a tamblero_tests() executable: the static libraries
# and programs whose sources all lie in a tests/ folder (the test-support
# libraries, as the layering check counts them, and helper programs such as
# print_dialog_shot). Called once, after every folder is read.
function(tamblero_test_support_settings)
  tamblero_layering_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(kind ${target} TAMBLERO_KIND)
    if(kind STREQUAL "test" OR NOT (type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE"))
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(all_in_tests TRUE)
    foreach(src ${sources})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(RELATIVE_PATH src BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      if(NOT src MATCHES "(^|/)tests/")
        set(all_in_tests FALSE)
      endif()
    endforeach()
    if(all_in_tests)
      tamblero_test_code(${target})
    endif()
  endforeach()
endfunction()
