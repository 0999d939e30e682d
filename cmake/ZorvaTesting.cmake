# GoogleTest for the tests: the host's packages natively, built from the source package for MinGW.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

# zorva_test(NAME SOURCES... DEPENDS targets... [RESOURCE_LOCK name] [LABELS labels...])
# One lock at most: test discovery passes the properties on as a flat list, which would split a list of locks.
# Tests that need two well-known resources take one lock named for both. The one in use, fixed-endpoints,
# stands for the trackers' fixed ports on 127.0.0.x (and, under Wine, the time-sync port on every address), and
# for the fixed pipe names that every in-process device looks for: the local services endpoint's and the
# discovery query's. A test that serves one of them, or relies on its absence, takes it.
function(zorva_test name)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPENDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} zorva_test_support GTest::gtest GTest::gmock
                                          GTest::gtest_main zorva_warnings)
    set(props TIMEOUT 120)
    if(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
