# Compiler settings shared by every target of the project.

if(WIN32)
    set(ZORVA_PLATFORM win32)
else()
    set(ZORVA_PLATFORM posix)
endif()

# Warnings for everything we write, tests included.
add_library(zorva_warnings INTERFACE)
target_compile_options(zorva_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wno-sign-conversion -Wcast-align -Wdouble-promotion
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)

# The library proper: nothing may throw across a module, and no conversion goes unremarked.
add_library(zorva_strict INTERFACE)
target_link_libraries(zorva_strict INTERFACE zorva_warnings)
target_compile_options(zorva_strict INTERFACE -Wconversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -fno-exceptions -fno-rtti>)

if(WIN32)
    # Windows 7 is the oldest target; the pipe and socket calls used need nothing newer.
    add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
    # One self-contained DLL and self-contained test programs: no MinGW runtime DLLs beside them.
    add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# zorva_module(NAME SOURCES... [DEPENDS targets...]) declares one folder of src/ as a static library.
function(zorva_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_SYSTEM_LIBS} PRIVATE zorva_strict)
endfunction()
