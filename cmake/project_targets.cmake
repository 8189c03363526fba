# Every target of ours: C++20, warnings as errors. Sources are globbed so that a
# new module only needs its files.
set(OLVET_WARNINGS -Wall -Wextra)
if(OLVET_WERROR)
  list(APPEND OLVET_WARNINGS -Werror)
endif()

# The fuzz build instruments our own libraries for coverage, ASan and UBSan.
set(OLVET_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(olvet_warnings target)
  target_compile_options(${target} PRIVATE ${OLVET_WARNINGS})
endfunction()

# olvet_library(name dir [EXCLUDE files...] [EXCLUDE_DIRS dirs...]): a static library of
# all .cpp under dir but those,
function(olvet_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  foreach(ex ${ARG_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  if(NOT sources)
    # A library whose folder has no sources yet still links as a static library.
    # Written once: rewriting it at each configure would relink all its users.
    set(sources ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    if(NOT EXISTS ${sources})
      file(WRITE ${sources} "// no sources yet\n")
    endif()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads)
  olvet_warnings(${name})
  if(OLVET_FUZZ)
    target_compile_options(${name} PRIVATE ${OLVET_FUZZ_FLAGS})
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

function(olvet_program name main lib)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE ${lib})
  olvet_warnings(${name})
endfunction()

# Test programs: code generation for their large tables dominated the build, so they
# get light optimisation and line tables only (enough for sanitizer stack traces);
# the libraries and programs under test keep the build type's flags. A Debug build
# keeps its full debug information for the tests too.
set(OLVET_TEST_FLAGS $<$<NOT:$<CONFIG:Debug>>:-Og$<SEMICOLON>-g1>)
# One precompiled header for every test program: GoogleTest and the standard
# headers our headers and tests all use. GoogleMock stays out: few tests use it, and
# loading a precompiled header costs in proportion to its size, so having it there
# made the many tests without it slower than it made the few with it faster.
# Nothing of ours goes in, so a header of ours that misses an include still fails
# to compile in its own library.
set(OLVET_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map>
  <memory> <optional> <set> <string> <string_view> <utility> <variant> <vector>)
# GoogleTest suites whose name ends in LongTest (TEST(StoreCrashLongTest, ...)) are
# the tests allowed more than a few seconds: labelled "long", started first, with a
# longer timeout. Every other test must finish well within OLVET_TEST_TIMEOUT.
set(OLVET_LONG_TESTS "*LongTest.*:*LongTest/*")
# The sanitized build runs, of the long tests, those whose time goes into our own code
# in the test process or its children: the store's writers contending, killed mid-save
# and recovering, and the map pass over whole trees on several threads. The others
# mostly wait, on deadlines, child processes and real git, through command paths the
# sanitized short tests and the fuzzers take too; they run in the plain suite.
set(OLVET_SANITIZED_LONG_TESTS
  "Store*LongTest.*:IncrementalRefreshLongTest.*:CliStoreSharingLongTest.EightWriters*")
# And the ones that keep one core busy for minutes under the sanitizers (the map pass
# over whole trees): labelled "spare", for scripts/test-sanitize.sh to leave to the
# plain suite on a machine of few cores.
set(OLVET_SANITIZED_SPARE_LONG_TESTS "MapPassLongTest.*")
set(OLVET_TEST_TIMEOUT 60)
set(OLVET_LONG_TEST_TIMEOUT 900)
# Under the sanitizers a test process takes about 0.2 s to start and stop, more than
# most tests take to run. With OLVET_TEST_SHARDS=N each test program's other tests
# run as N CTest tests of one GoogleTest shard each instead of one process per test;
# scripts/test-sanitize.sh uses it. 0 keeps one CTest test per GoogleTest test.
set(OLVET_TEST_SHARDS 0 CACHE STRING "Run each test program's tests as this many shards (0: one CTest test per test)")

function(olvet_test_flags target)
  target_compile_options(${target} PRIVATE ${OLVET_TEST_FLAGS})
  olvet_warnings(${target})
endfunction()

# The target that owns the test programs' precompiled header; each test program
# reuses it, so it is compiled once per build. It links what every test program
# links so that its macros match theirs: GCC refuses a precompiled header built with
# other macros, and -Winvalid-pch with -Werror then stops the build.
function(olvet_test_pch)
  set(carrier ${CMAKE_BINARY_DIR}/olvet_test_pch.cpp)
  if(NOT EXISTS ${carrier})
    file(WRITE ${carrier} "// carries the test programs' precompiled header\n")
  endif()
  add_library(olvet_test_pch OBJECT ${carrier})
  target_link_libraries(olvet_test_pch PRIVATE base GTest::gtest GTest::gmock
    tomlplusplus::tomlplusplus nlohmann_json::nlohmann_json)
  olvet_test_flags(olvet_test_pch)
  target_precompile_headers(olvet_test_pch PRIVATE ${OLVET_TEST_PCH_HEADERS})
  # ccache hashes a precompiled header in every compilation that uses it, and this
  # one is about 100 MB: seconds per test source even on a cache hit. Told so by the
  # launcher (pch_external_checksum), it hashes this checksum beside it instead.
  set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/olvet_test_pch.dir/cmake_pch.hxx.gch)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_target_properties(olvet_test_pch PROPERTIES CXX_COMPILER_LAUNCHER
      "sh;${CMAKE_SOURCE_DIR}/cmake/pch_launcher.sh;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
  add_custom_command(OUTPUT ${pch}.sum
    COMMAND ${CMAKE_COMMAND} -DIN=${pch} -DOUT=${pch}.sum -P ${CMAKE_SOURCE_DIR}/cmake/checksum_file.cmake
    DEPENDS ${pch} ${CMAKE_SOURCE_DIR}/cmake/checksum_file.cmake VERBATIM)
  add_custom_target(olvet_test_pch_sum DEPENDS ${pch}.sum)
  add_dependencies(olvet_test_pch_sum olvet_test_pch)
endfunction()

# olvet_tests(name dir lib [ENV var=value] [EXCLUDE subdirs...] [DIRS dirs...] [SOURCES
# files...] [LABEL label] [SHARD_COST seconds]): one GoogleTest program of all .cpp under
# dir but those under the excluded folders, of all .cpp under the further folders, and
# the extra sources, its tests run with the extra variable set and labelled. SHARD_COST
# is about what one of its shards takes (OLVET_TEST_SHARDS): CTest starts the costlier
# tests first, so that the short ones fill the cores at the end instead of one long
# shard running alone. Keep absolute paths of the
# checkout out of the compile lines (no -D of the source folder): they would make every
# fresh clone miss the compiler cache.
function(olvet_tests name dir lib)
  cmake_parse_arguments(ARG "" "ENV;LABEL;SHARD_COST" "EXCLUDE;DIRS;SOURCES" ${ARGN})
  set(test_env "OLVET_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # gtest_discover_tests flattens its PROPERTIES, so a second variable cannot share the
  # ENVIRONMENT list there: it comes as an environment modification of its own.
  set(extra_properties)
  if(ARG_ENV)
    string(APPEND test_env ";${ARG_ENV}")
    string(REGEX REPLACE "^([^=]*)=" "\\1=set:" modification "${ARG_ENV}")
    set(extra_properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  foreach(more ${ARG_DIRS})
    file(GLOB_RECURSE more_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${more}/*.cpp)
    list(APPEND sources ${more_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  foreach(extra ${ARG_SOURCES})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${extra})
  endforeach()
  # clang's precompiled header records the absolute paths of the clone it was built in,
  # and CMake names it so on clang's command line: every test source of a new clone
  # missed the compiler cache. The clang build (sanitizers and fuzzing) goes without.
  if(NOT TARGET olvet_test_pch AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    olvet_test_pch()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main
    tomlplusplus::tomlplusplus nlohmann_json::nlohmann_json)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  olvet_test_flags(${name})
  # Started once per test: at a fixed address nothing of them is relocated at start.
  target_link_options(${name} PRIVATE -no-pie)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${name} REUSE_FROM olvet_test_pch)
    add_dependencies(${name} olvet_test_pch_sum)
    # ccache needs it to preprocess a source that uses the precompiled header (on a
    # direct-mode miss): GCC then marks where the header goes instead of expanding
    # GoogleTest into every source. Not on the header's own target: there it would
    # make the new header depend on the one left from the last build.
    target_compile_options(${name} PRIVATE -fpch-preprocess)
  endif()
  if(OLVET_TEST_SHARDS GREATER 0)
    math(EXPR last "${OLVET_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      set(shard ${name}/shard-${i}-of-${OLVET_TEST_SHARDS})
      add_test(NAME ${shard} COMMAND ${name} --gtest_filter=-${OLVET_LONG_TESTS})
      set_tests_properties(${shard} PROPERTIES TIMEOUT ${OLVET_LONG_TEST_TIMEOUT}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${OLVET_TEST_SHARDS};GTEST_SHARD_INDEX=${i};${test_env}")
      if(ARG_LABEL)
        set_tests_properties(${shard} PROPERTIES LABELS "${ARG_LABEL}")
      endif()
      if(ARG_SHARD_COST)
        set_tests_properties(${shard} PROPERTIES COST ${ARG_SHARD_COST})
      endif()
    endforeach()
  else()
    set(label_properties)
    if(ARG_LABEL)
      set(label_properties LABELS "${ARG_LABEL}")
    endif()
    gtest_discover_tests(${name} TEST_FILTER "-${OLVET_LONG_TESTS}" DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${OLVET_TEST_TIMEOUT} ENVIRONMENT "OLVET_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${label_properties}
      ${extra_properties})
  endif()
  # One label each: gtest_discover_tests flattens a list of them. In the sanitized build a
  # long test of a labelled program carries the program's label instead of "long", so
  # that scripts/test-sanitize.sh can leave the program's tests out as one.
  set(long_filter "${OLVET_LONG_TESTS}")
  set(long_label long)
  if(OLVET_SANITIZE)
    set(long_filter "${OLVET_SANITIZED_LONG_TESTS}")
    if(ARG_LABEL)
      set(long_label "${ARG_LABEL}")
    endif()
  endif()
  gtest_discover_tests(${name} TEST_FILTER "${long_filter}" DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${long_label} TIMEOUT ${OLVET_LONG_TEST_TIMEOUT} COST 1000
    ENVIRONMENT "OLVET_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${extra_properties})
  if(OLVET_SANITIZE)
    gtest_discover_tests(${name} TEST_FILTER "${OLVET_SANITIZED_SPARE_LONG_TESTS}" DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS spare TIMEOUT ${OLVET_LONG_TEST_TIMEOUT} COST 1000
      ENVIRONMENT "OLVET_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${extra_properties})
  endif()
endfunction()

# olvet_embed_text(target file namespace function): compiles the bytes of a file of the
# tree into the target, returned by `std::string_view namespace::function()`.
function(olvet_embed_text target file namespace function)
  set(out ${CMAKE_BINARY_DIR}/embedded/${function}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${file} -DOUT=${out} -DNAMESPACE=${namespace}
      -DFUNCTION=${function} -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# olvet_stylesheet(target namespace constant files... [FONTS family|style|weight|file ...]):
# the CSS files, joined in the order given (the cascade depends on it), as `extern const
# std::string_view namespace::constant`; with FONTS, the font files' bytes too, as
# `namespace::constantFonts`, a span of `StylesheetFont` (src/ui/app/stylesheet.hpp), one
# per entry in order. Re-run when one of them changes.
function(olvet_stylesheet target namespace constant)
  cmake_parse_arguments(PARSE_ARGV 3 sheet "" "" "FONTS")
  set(out ${CMAKE_BINARY_DIR}/embedded/${constant}.cpp)
  set(files)
  foreach(f ${sheet_UNPARSED_ARGUMENTS})
    list(APPEND files ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  string(REPLACE ";" "|" joined "${files}")
  set(fonts)
  set(font_files)
  foreach(entry ${sheet_FONTS})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 3 file)
    list(APPEND font_files ${CMAKE_SOURCE_DIR}/${file})
    list(APPEND fonts "${entry}")
  endforeach()
  # "!" between entries, "|" inside one: neither stands in a family name or a path here.
  string(REPLACE ";" "!" font_list "${fonts}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${joined} -DOUT=${out} -DNAMESPACE=${namespace}
      -DCONSTANT=${constant} -DFONTS=${font_list} -DFONT_ROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${files} ${font_files} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
