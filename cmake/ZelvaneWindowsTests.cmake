# The Windows test build. There is no GoogleTest package for the target, so it
# is built from the sources Debian's libgtest-dev ships. Each test program runs
# whole under Wine as one test: a Wine start per program instead of one per
# test case keeps the run short.
set(ZELVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZELVANE_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

function(zelvane_add_windows_test target)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${target} PROPERTIES TIMEOUT 1200)
endfunction()
