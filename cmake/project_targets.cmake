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

# olvet_library(name dir [EXCLUDE files...]): a static library of all .cpp under dir,
function(olvet_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    # A library whose folder has no sources yet still links as a static library.
    set(sources ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${sources} "// no sources yet\n")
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

# olvet_tests(name dir lib): one GoogleTest program of all .cpp under dir.
function(olvet_tests name dir lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main
    tomlplusplus::tomlplusplus nlohmann_json::nlohmann_json)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE OLVET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  olvet_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
