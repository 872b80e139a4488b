# gcov instrumentation for every target, when AFFINE2D_COVERAGE is on; scripts/coverage.sh
# builds this way and reads the counts with gcovr.
#
# The loader and the drawing run on several threads, so the counters are updated atomically:
# plain increments race, lose counts and can leave gcov with counts that do not add up.
if(AFFINE2D_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "The coverage build reads gcov's counts: configure it with GCC")
    endif()
    if(AFFINE2D_SANITIZE OR AFFINE2D_BUILD_FUZZ)
        message(FATAL_ERROR "The coverage build does not combine with the sanitizers or fuzzing")
    endif()
    set(affine2d_coverage_flags --coverage -fprofile-update=atomic)
    add_compile_options(${affine2d_coverage_flags})
    add_link_options(${affine2d_coverage_flags})
endif()
