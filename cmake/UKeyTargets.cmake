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

# The window code's Qt headers, precompiled once for the tree and reused by every target that
# calls this: parsing them again in each file was most of the window code's compile time.
function(ukey_widget_code target)
    if(NOT TARGET ukey_qt_headers)
        add_library(ukey_qt_headers OBJECT ${PROJECT_SOURCE_DIR}/ui/QtHeaders.cpp)
        target_link_libraries(ukey_qt_headers PRIVATE Qt6::Widgets)
        target_precompile_headers(ukey_qt_headers PRIVATE
            <QApplication> <QComboBox> <QDialog> <QHeaderView> <QLabel> <QLineEdit>
            <QMessageBox> <QPainter> <QPushButton> <QString> <QStyle> <QTableView> <QTimer>
            <QWidget> <QtWidgets/QGridLayout> <QtWidgets/QGroupBox> <QtWidgets/QHBoxLayout>
            <QtWidgets/QTabWidget> <QtWidgets/QVBoxLayout>)
        ukey_warnings(ukey_qt_headers)
    endif()
    target_precompile_headers(${target} REUSE_FROM ukey_qt_headers)
endfunction()

option(UKEY_TEST_EACH_CASE "Register every test case with CTest as a process of its own" ON)
option(UKEY_UNITY_TESTS "Compile each test program's sources joined in one unit" ON)

# The GoogleTest headers, precompiled once for every test program of the tree.
function(ukey_gtest_headers)
    if(TARGET ukey_gtest_headers)
        return()
    endif()
    add_library(ukey_gtest_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/GTestHeaders.cpp)
    target_link_libraries(ukey_gtest_headers PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(ukey_gtest_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    ukey_warnings(ukey_gtest_headers)
    ukey_test_code_options(ukey_gtest_headers)
endfunction()

# How test code compiles, the same for a program and for the headers it reuses precompiled.
# Position-independent code as Qt asks for: a position-independent executable could not reuse
# them. Optimised trees compile test code at -O1 (still enough for fortified functions) with
# line tables only: the product code under test keeps the tree's own options.
function(ukey_test_code_options target)
    target_compile_options(${target} PRIVATE -fPIC
                           "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1;-g1>")
endfunction()

# A GoogleTest program from every source file of a test folder (or SOURCES), registered
# with CTest; PROPERTIES go to every test of the program. Its sources share the GoogleTest
# headers precompiled once for the tree and are joined into one unit: parsing those headers
# once per file, then once per program, was most of a tree's compile time.
function(ukey_gtest name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;PROPERTIES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/EnvironmentGate.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE UKEY_STRESS_PERCENT=${UKEY_STRESS_PERCENT})
    ukey_gtest_headers()
    target_precompile_headers(${name} REUSE_FROM ukey_gtest_headers)
    ukey_test_code_options(${name})
    # One unit for all of a program's files: a name two of its files share clashes at once,
    # not only when files added later regroup the units.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${UKEY_UNITY_TESTS}
                                             UNITY_BUILD_BATCH_SIZE 0)
    ukey_warnings(${name})
    # A joined unit includes the test files, which GCC then takes for headers declaring
    # fixtures in an anonymous namespace.
    if(UKEY_UNITY_TESTS)
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    ukey_add_gtests(${name} PROPERTIES ${ARG_PROPERTIES})
endfunction()

# Registers a test program with CTest: each case as a test of its own, or (UKEY_TEST_EACH_CASE
# off, cheaper where every process start is slow) the program once, its cases' results in
# test-results/NAME.xml. SUFFIX names a further run of the same program with one more
# environment variable, ENV (NAME=VALUE); with FILTER, that run is one process running only
# the cases the GoogleTest filter matches.
function(ukey_add_gtests name)
    cmake_parse_arguments(ARG "" "SUFFIX;ENV;FILTER" "PROPERTIES" ${ARGN})
    # One variable per property: the discovered tests' properties pass through flat lists,
    # where a second item of a list value would be taken for a property name and dropped.
    # Offscreen widgets on a screen of the size the tool is laid out for (1280x1024), not
    # the platform's own 800x600, which a window kept within its screen would squeeze into.
    set(_env ENVIRONMENT
        QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/qt_support/offscreen.json)
    if(ARG_ENV)
        string(REPLACE "=" "=set:" _modification "${ARG_ENV}")
        list(APPEND _env ENVIRONMENT_MODIFICATION ${_modification})
    endif()
    if(ARG_FILTER)
        set(_test ${name}${ARG_SUFFIX})
        add_test(NAME ${_test} COMMAND ${name} --gtest_filter=${ARG_FILTER})
        set_tests_properties(${_test} PROPERTIES TIMEOUT 300 ${_env} ${ARG_PROPERTIES})
    elseif(UKEY_TEST_EACH_CASE)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            NO_PRETTY_VALUES TEST_SUFFIX "${ARG_SUFFIX}"
            PROPERTIES TIMEOUT 300 ${_env} ${ARG_PROPERTIES})
    else()
        set(_test ${name}${ARG_SUFFIX})
        add_test(NAME ${_test} COMMAND ${name}
                 --gtest_output=xml:${PROJECT_BINARY_DIR}/test-results/${_test}.xml)
        set_tests_properties(${_test} PROPERTIES TIMEOUT 1800 ${_env} ${ARG_PROPERTIES})
    endif()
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
