# Helpers shared by every module's CMakeLists.

# qrvk_sources(<var> <folder>...): the C++ sources and headers of the given folders, so that adding a
# class to a module needs no edit of its build file.
function(qrvk_sources var)
    set(found)
    foreach(folder IN LISTS ARGN)
        file(GLOB files CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
        list(APPEND found ${files})
    endforeach()
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# qrvk_test_code(<target>): code that only tests run. In sanitizer builds it is compiled without
# optimisation, which halves its compile time, while the sanitizers report in it all they report at
# -O1; the code under test keeps -O1. It takes the precompiled headers of tests/support
# (qrvktestsupport makes them; every test program reuses them, so all must be compiled alike).
function(qrvk_test_code target)
    if(QRVK_SANITIZE OR QRVK_TSAN)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(NOT target STREQUAL "qrvktestsupport")
        target_precompile_headers(${target} REUSE_FROM qrvktestsupport)
    endif()
endfunction()

# qrvk_test(<name> SOURCES <folder> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>] [TSAN])
# One test program per module, run by ctest case by case. TSAN marks a program whose threads are
# worth a ThreadSanitizer run: its tests carry the label "tsan", and in a build configured with
# -DQRVK_TSAN=ON the target qrvk_tsan_tests builds it (and only what it needs); scripts/test runs
# those programs there with "ctest -L tsan".
function(qrvk_test name)
    if(NOT QRVK_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    qrvk_sources(files ${T_SOURCES})
    add_executable(${name} ${files})
    qrvk_test_code(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
        BUILD_RPATH "${QRVK_BIN_DIR}")
    target_link_libraries(${name} PRIVATE qrvktestsupport ${T_LIBS})
    set(env QT_QPA_PLATFORM=offscreen "QRVK_TEST_HELPER_DIR=${CMAKE_BINARY_DIR}/tests"
        "QRVK_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QRVK_PLUGIN_DIRS=${QRVK_BIN_DIR}:${QRVK_TEST_PLUGIN_DIR}"
        ${T_ENV})
    if(QRVK_SANITIZE)
        list(APPEND env "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
            "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
    endif()
    if(QRVK_TSAN)
        list(APPEND env
            "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
    endif()
    if(T_TSAN)
        list(APPEND T_LABELS tsan)
        if(TARGET qrvk_tsan_tests)
            add_dependencies(qrvk_tsan_tests ${name})
        endif()
    endif()
    # ENVIRONMENT is repeated per variable: a list would be flattened on its way through discovery.
    set(props)
    foreach(item IN LISTS env)
        list(APPEND props ENVIRONMENT "${item}")
    endforeach()
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    # Tests on the X server share its one screen and keyboard focus: they run one at a time.
    if("x11" IN_LIST T_LABELS)
        list(APPEND props RESOURCE_LOCK x11-screen)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The folder of plugins built only for tests; tests copy them into their temporary program trees.
set(QRVK_TEST_PLUGIN_DIR "${CMAKE_BINARY_DIR}/tests/plugins")

# qrvk_plugin(<name> SOURCES <files...> LIBS <targets...> [TEST])
# A plugin of the class-id registry (a Qt plugin, CMake MODULE) named <name>.so in the program
# folder, or with TEST in the test plugin folder. Its build RPATH also names the staged program
# folder, so a copy in a test's temporary program tree still finds the system's libraries.
function(qrvk_plugin name)
    cmake_parse_arguments(P "TEST" "" "SOURCES;LIBS" ${ARGN})
    if(P_TEST AND NOT QRVK_TESTS)
        return()
    endif()
    add_library(${name} MODULE ${P_SOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    set(dir "${QRVK_BIN_DIR}")
    if(P_TEST)
        set(dir "${QRVK_TEST_PLUGIN_DIR}")
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${dir}"
        BUILD_RPATH "\$ORIGIN;${QRVK_BIN_DIR}")
endfunction()
