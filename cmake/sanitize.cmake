# Sanitizer flags for every target, when AFFINE2D_SANITIZE is on.
#
# AddressSanitizer and UndefinedBehaviorSanitizer on everything we compile, with GCC or clang;
# Qt itself stays as Debian built it. Every finding aborts the process, so a test that meets
# one fails even where no sanitizer options reach it. A float converted to an integer it does
# not fit is named as well, since GCC leaves it out of "undefined". The fuzz targets always
# build this way, and add libFuzzer's coverage hooks to all our code so that the engine's
# branches guide the fuzzer.
if(AFFINE2D_SANITIZE OR AFFINE2D_BUILD_FUZZ)
    set(affine2d_sanitize_flags -fsanitize=address,undefined,float-cast-overflow
        -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${affine2d_sanitize_flags})
    add_link_options(${affine2d_sanitize_flags})
endif()

if(AFFINE2D_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR
            "The fuzz targets need clang's libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
