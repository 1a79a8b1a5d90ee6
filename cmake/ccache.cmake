# Compiles through ccache when it is installed (or when CMAKE_<LANG>_COMPILER_LAUNCHER names it),
# with the settings that let a checkout in another folder hit what an earlier build of the same
# sources stored. They travel with each compile, so a build started by ninja, an editor or the
# scripts behaves the same and no user or machine configuration is needed:
# - base_dir: the folder that holds both the sources and the build folder. ccache rewrites the
#   paths below it relative to the build folder, which reads the same in every checkout; each
#   checkout computes its own, and the value itself is not hashed. Never "/": that would also
#   rewrite /usr/include into "../../.." chains whose length depends on the checkout's depth.
# - hash_dir false: the working folder stays out of the hash (the debug information of a hit
#   names the folder of the build that stored it).
# - compiler_check content: the compiler is known by its bytes, not its time stamp.
# The cache stays where the user's ccache configuration puts it (by default ~/.cache/ccache,
# 5 GB), never in the checkout.
find_program(RAMIFEX_CCACHE ccache)

set(ramifex_common_dir ${PROJECT_SOURCE_DIR})
cmake_path(IS_PREFIX ramifex_common_dir ${PROJECT_BINARY_DIR} NORMALIZE build_below_sources)
while(NOT build_below_sources)
  cmake_path(GET ramifex_common_dir PARENT_PATH ramifex_common_dir)
  cmake_path(IS_PREFIX ramifex_common_dir ${PROJECT_BINARY_DIR} NORMALIZE build_below_sources)
endwhile()

set(ramifex_ccache_settings CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content)
if(NOT ramifex_common_dir STREQUAL "/")
  list(PREPEND ramifex_ccache_settings CCACHE_BASEDIR=${ramifex_common_dir})
endif()

foreach(lang C CXX)
  set(launcher ${CMAKE_${lang}_COMPILER_LAUNCHER})
  if(NOT launcher AND RAMIFEX_CCACHE)
    set(launcher ${RAMIFEX_CCACHE})
  endif()
  set(program_name "")
  if(launcher)
    list(GET launcher 0 program)
    cmake_path(GET program FILENAME program_name)
  endif()
  if(program_name STREQUAL "ccache")
    find_program(RAMIFEX_ENV env REQUIRED)
    set(CMAKE_${lang}_COMPILER_LAUNCHER ${RAMIFEX_ENV} ${ramifex_ccache_settings} ${launcher})
  endif()
endforeach()
