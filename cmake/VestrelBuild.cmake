# Warning, sanitizer and fuzzing settings shared by every target of the tree.

add_library(vestrel_warnings INTERFACE)
target_compile_options(vestrel_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(VESTREL_WERROR)
    target_compile_options(vestrel_warnings INTERFACE -Werror)
endif()

if(VESTREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VESTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VESTREL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined -g -O1)
    add_link_options(-fsanitize=address,undefined)
endif()

# vestrel_add_fuzzer(NAME SOURCES src... LIBS lib... CORPUS dir)
# Builds a libFuzzer target and records it, with its seed corpus, in
# ${CMAKE_BINARY_DIR}/fuzzers.txt for scripts/run-fuzzers.
set_property(GLOBAL PROPERTY VESTREL_FUZZERS "")
function(vestrel_add_fuzzer name)
    cmake_parse_arguments(FZ "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT VESTREL_FUZZ)
        return()
    endif()
    add_executable(${name} ${FZ_SOURCES})
    target_link_libraries(${name} PRIVATE ${FZ_LIBS} vestrel_warnings)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VESTREL_FUZZERS "$<TARGET_FILE:${name}> ${FZ_CORPUS}")
endfunction()

function(vestrel_write_fuzzer_list)
    get_property(entries GLOBAL PROPERTY VESTREL_FUZZERS)
    list(JOIN entries "\n" text)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()
