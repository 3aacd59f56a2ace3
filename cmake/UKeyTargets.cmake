# Our own code builds with every warning as an error; third-party headers come in as SYSTEM.
function(ukey_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library from every source file of the calling folder.
function(ukey_static_library name)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    ukey_warnings(${name})
endfunction()

# A GoogleTest program from every source file of a test folder (or SOURCES), registered
# with CTest; PROPERTIES go to every test of the program.
function(ukey_gtest name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;PROPERTIES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    ukey_warnings(${name})
    # Listing the tests at test time runs the program in the test environment (offscreen Qt).
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES TIMEOUT 300 ENVIRONMENT QT_QPA_PLATFORM=offscreen ${ARG_PROPERTIES})
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt, in name order.
function(ukey_add_subfolders)
    file(GLOB _dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _dirs)
    foreach(dir ${_dirs})
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# A libFuzzer program from the calling folder's source files (or SOURCES), built into the
# `fuzzers` target, with a test that runs it once over its seed corpus in corpus/.
function(ukey_fuzzer name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    ukey_warnings(${name})
    add_dependencies(fuzzers ${name})
    add_test(NAME fuzz_${name}_seeds
             COMMAND ${name} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    set_tests_properties(fuzz_${name}_seeds PROPERTIES TIMEOUT 120)
endfunction()
