# Links through mold when it is installed: the test programs link the big static libraries with
# their debugging information, and mold does that in about a third of the GNU linker's CPU time.
# --no-fork keeps the whole link inside the build step, so that a build's CPU time, as measured
# by scripts/test, counts the linker's work too (by default mold finishes in a child process the
# build no longer waits for). Without mold the compiler's default linker is used, as before.
find_program(RAMIFEX_MOLD mold)
if(RAMIFEX_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
  add_link_options(-fuse-ld=mold LINKER:--no-fork)
endif()
