# Every target links velmo_build_flags: the language level, warnings and Qt defines
# live in one place.
add_library(velmo_build_flags INTERFACE)
target_compile_features(velmo_build_flags INTERFACE cxx_std_20)
target_compile_options(velmo_build_flags INTERFACE -Wall -Wextra)
target_compile_definitions(velmo_build_flags INTERFACE
    QT_NO_KEYWORDS
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER
    VELMO_VERSION="${PROJECT_VERSION}")

if(VELMO_SANITIZE)
    set(VELMO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_compile_options(velmo_build_flags INTERFACE ${VELMO_SANITIZER_FLAGS})
    target_link_options(velmo_build_flags INTERFACE ${VELMO_SANITIZER_FLAGS})
endif()

if(VELMO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMO_FUZZ needs clang (libFuzzer)")
endif()
