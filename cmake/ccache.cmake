# Every compilation of ours goes through ccache when it is installed. The cache is
# ccache's own, in the user's home, shared by all checkouts: paths under the
# checkout are hashed relative to it and the working directory is left out of the
# hash, so a fresh clone of the same commit in another folder hits the objects an
# earlier clone built. The settings ride on the launcher's environment, so they
# apply to our builds only and leave the user's ccache configuration alone.
option(OLVET_CCACHE "Compile through ccache when it is installed" ON)
# The plain and the sanitized build of one commit take about 300 MB of cache at
# 100,000 lines: this holds about twenty commits of both at 160,000.
set(OLVET_CCACHE_MIN_SIZE_GB 10)

if(OLVET_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(OLVET_CCACHE_PROGRAM ccache)
  find_program(OLVET_ENV_PROGRAM env)
  mark_as_advanced(OLVET_CCACHE_PROGRAM OLVET_ENV_PROGRAM)
endif()

if(OLVET_CCACHE AND OLVET_CCACHE_PROGRAM AND OLVET_ENV_PROGRAM
   AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  # pch_defines and time_macros: ccache cannot see through a precompiled header
  # whether it uses __TIME__ or which #defines precede it; its contents are hashed.
  # include_file_mtime/ctime: a precompiled header restored from the cache is newer
  # than the sources, which would otherwise turn off direct hits for its users.
  # pch_external_checksum: a precompiled header is hashed through the checksum file
  # the build writes beside it (cmake/project_targets.cmake), not read whole by each
  # compilation that uses it.
  set(launcher ${OLVET_ENV_PROGRAM}
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_PCH_EXTSUM=1
    ${OLVET_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})

  # The size is the cache's own setting: raise it to what our builds need,
  # never lower a larger one the user chose.
  execute_process(COMMAND ${OLVET_CCACHE_PROGRAM} --get-config max_size
    OUTPUT_VARIABLE size OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  set(size_gb 0)
  if(rc EQUAL 0 AND size MATCHES "^([0-9]+)(\\.[0-9]+)?([KMGT]i?)?$")
    set(size_gb ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_3 MATCHES "^T")
      math(EXPR size_gb "${size_gb} * 1000")
    elseif(NOT CMAKE_MATCH_3 MATCHES "^G")
      set(size_gb 0)
    endif()
  endif()
  if(size STREQUAL "0" OR size STREQUAL "0.0")
    # 0 means no limit.
    set(size_gb ${OLVET_CCACHE_MIN_SIZE_GB})
  endif()
  if(size_gb LESS OLVET_CCACHE_MIN_SIZE_GB)
    execute_process(COMMAND ${OLVET_CCACHE_PROGRAM} --max-size=${OLVET_CCACHE_MIN_SIZE_GB}G
      OUTPUT_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      message(STATUS "ccache: cache size raised from ${size} to ${OLVET_CCACHE_MIN_SIZE_GB}G to hold the plain and the sanitized builds")
    else()
      message(WARNING "ccache: could not raise the cache size to ${OLVET_CCACHE_MIN_SIZE_GB}G (now ${size}): run 'ccache --max-size=${OLVET_CCACHE_MIN_SIZE_GB}G'")
    endif()
  endif()
elseif(OLVET_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  message(STATUS "ccache: not found, compiling without a cache (scripts/install-deps.sh installs it)")
endif()
