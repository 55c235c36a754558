# Helpers shared by every module's CMakeLists.

# qrvk_sources(<var> <folder>...): the C++ sources and headers of the given folders, so that adding a
# class to a module needs no edit of its build file.
function(qrvk_sources var)
    set(found)
    foreach(folder IN LISTS ARGN)
        file(GLOB files CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
        # "." would leave "/./" in each path, and a module could not take a file out by its path.
        foreach(file IN LISTS files)
            cmake_path(NORMAL_PATH file)
            list(APPEND found "${file}")
        endforeach()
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

# qrvk_unity_sources(<var> <name> <files...>): the files compiled eight to a unit, which halves
# their compile: most of a file's time goes on parsing and instantiating the same headers and
# templates. The units include the files by their path in the checkout, so that a clone in another
# folder still reuses the compiler cache. File-local names must then differ between the files of one
# target. The units go into <var> with the files that are not C++ sources; UNIT_DIR names their
# folder (the current binary folder by default).
function(qrvk_unity_sources var name)
    cmake_parse_arguments(U "" "UNIT_DIR" "" ${ARGN})
    if(NOT U_UNIT_DIR)
        set(U_UNIT_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    set(kept ${U_UNPARSED_ARGUMENTS})
    list(FILTER kept EXCLUDE REGEX "\\.cpp$")
    set(sources ${U_UNPARSED_ARGUMENTS})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    set(units)
    set(start 0)
    while(start LESS count)
        list(SUBLIST sources ${start} 8 batch)
        set(text)
        foreach(file IN LISTS batch)
            cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
            string(APPEND text "#include \"${relative}\"\n")
        endforeach()
        math(EXPR unit "${start} / 8")
        set(out "${U_UNIT_DIR}/${name}_units/unit${unit}.cpp")
        file(CONFIGURE OUTPUT "${out}" CONTENT "${text}")
        list(APPEND units "${out}")
        math(EXPR start "${start} + 8")
    endwhile()
    set(${var} ${kept} ${units} PARENT_SCOPE)
endfunction()

# qrvk_unity_code(<dir>): the libraries and programs of <dir> and its subfolders compiled in units
# too (test programs make their own). A file stays on its own when it is not in the checkout, when
# it includes its own moc output (moc must see it as a source), or when it has compile settings of
# its own.
function(qrvk_unity_code dir)
    qrvk_code_targets(targets "${dir}")
    foreach(target IN LISTS targets)
        qrvk_target_files(sources ${target})
        get_target_property(units_done ${target} QRVK_UNITS)
        if(NOT sources OR units_done)
            continue()
        endif()
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(alone)
        set(grouped)
        foreach(source IN LISTS sources)
            if(NOT source MATCHES "\\.cpp$")
                list(APPEND alone "${source}")
                continue()
            endif()
            cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" NORMALIZE in_checkout)
            cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE in_build)
            set(own_settings)
            if(in_checkout AND NOT in_build AND EXISTS "${source}")
                foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS SKIP_AUTOMOC)
                    get_source_file_property(value "${source}" TARGET_DIRECTORY ${target} ${property})
                    if(value)
                        set(own_settings TRUE)
                    endif()
                endforeach()
                file(STRINGS "${source}" moc_includes REGEX "^#include [\"<][^\">]*\\.moc[\">]")
            endif()
            if(NOT in_checkout OR in_build OR own_settings OR moc_includes)
                list(APPEND alone "${source}")
            else()
                list(APPEND grouped "${source}")
            endif()
            set(moc_includes)
        endforeach()
        list(LENGTH grouped count)
        if(count LESS 2)
            continue()
        endif()
        qrvk_unity_sources(units ${target} ${grouped} UNIT_DIR "${binary_dir}")
        set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${units})
        # A class of one file may hold a type of that file's unnamed namespace.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        set_property(TARGET ${target} PROPERTY QRVK_UNITS TRUE)
    endforeach()
endfunction()

# qrvk_moc_where_needed(<dir>): moc runs only for the libraries and programs of <dir> and its
# subfolders that declare a meta-object. Elsewhere it left an empty file to compile with the
# precompiled headers, 4-5 s each, for 80 targets in a build tree.
function(qrvk_moc_where_needed dir)
    qrvk_code_targets(targets "${dir}")
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        qrvk_target_files(sources ${target})
        if(NOT automoc OR NOT sources)
            continue()
        endif()
        set(files)
        foreach(source IN LISTS sources)
            if(source MATCHES "_units/unit[0-9]+\\.cpp$")
                # A unit's files, which it includes by their path in the checkout.
                file(STRINGS "${source}" included REGEX "^#include \"")
                list(TRANSFORM included REPLACE "^#include \"(.*)\"$" "${CMAKE_SOURCE_DIR}/\\1")
                list(APPEND files ${included})
            elseif(EXISTS "${source}")
                list(APPEND files "${source}")
            endif()
        endforeach()
        set(meta FALSE)
        foreach(file IN LISTS files)
            file(STRINGS "${file}" found REGEX "Q_(OBJECT|GADGET|NAMESPACE|NAMESPACE_EXPORT|PLUGIN_METADATA)")
            if(found)
                set(meta TRUE)
                break()
            endif()
        endforeach()
        if(NOT meta)
            set_property(TARGET ${target} PROPERTY AUTOMOC OFF)
        endif()
    endforeach()
endfunction()

# qrvk_target_files(<var> <target>): the target's sources, each by its absolute path.
function(qrvk_target_files var target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        list(APPEND files "${source}")
    endforeach()
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# qrvk_code_targets(<var> <dir>): the libraries and programs of <dir> and its subfolders.
function(qrvk_code_targets var dir)
    set(found)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
           AND NOT target MATCHES "^qrvk(core|widgets)pch$")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        qrvk_code_targets(sub_found "${sub}")
        list(APPEND found ${sub_found})
    endforeach()
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# qrvk_test(<name> SOURCES <folder> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>] [TSAN])
# One test program per module, run by ctest case by case, or suite by suite with
# -DQRVK_TEST_BY_SUITE=ON (as scripts/test builds). TSAN marks a program whose threads are
# worth a ThreadSanitizer run: its tests carry the label "tsan", and in a build configured with
# -DQRVK_TSAN=ON the target qrvk_tsan_tests builds it (and only what it needs); scripts/test runs
# those programs there with "ctest -L tsan".
function(qrvk_test name)
    if(NOT QRVK_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    qrvk_sources(files ${T_SOURCES})
    if(QRVK_UNITY_TESTS)
        qrvk_unity_sources(files ${name} ${files})
    endif()
    add_executable(${name} ${files})
    # Its units are its own; qrvk_unity_code leaves it alone.
    set_property(TARGET ${name} PROPERTY QRVK_UNITS TRUE)
    if(QRVK_UNITY_TESTS)
        # Fixtures in an unnamed namespace are fine in a file that a unit includes.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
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
    # Tests on a real screen each get an X server of their own, so that neither the screen nor
    # the keyboard focus is shared and they run beside the others.
    set(launcher)
    if("x11" IN_LIST T_LABELS)
        set(launcher "${CMAKE_SOURCE_DIR}/tests/x11-run")
    endif()
    if(QRVK_TEST_BY_SUITE)
        # A suite's cases share one process: a process start under the sanitizers costs about as
        # much as a typical case.
        set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
        file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QRVK_SUITE_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(QRVK_SUITE_ENV [==[${env}]==])
set(QRVK_SUITE_LABELS [==[${T_LABELS}]==])
set(QRVK_SUITE_LAUNCHER [==[${launcher}]==])
set(QRVK_SUITE_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/QrvkSuiteTests.cmake]==])
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
        return()
    endif()
    set(props)
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(launcher)
        # Discovery and every case run through it.
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    # ENVIRONMENT is repeated per variable: a list would be flattened on its way through discovery.
    foreach(item IN LISTS env)
        list(APPEND props ENVIRONMENT "${item}")
    endforeach()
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

# The standard and Qt headers most of the program's own files include, parsed once per build tree
# instead of in every file: about a fifth of a library file's compile time. Two sets, so that what
# links no QtWidgets never sees its headers.
set(QRVK_CORE_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QLoggingCategory> <QObject> <QPointer>
    <QString> <QStringList> <QTimer>)
set(QRVK_WIDGETS_PCH_HEADERS ${QRVK_CORE_PCH_HEADERS}
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHBoxLayout> <QImage> <QKeyEvent>
    <QLabel> <QLineEdit> <QMimeData> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)

# qrvk_links_qt(<target> <var> <Qt targets...>): whether <target> links one of the given Qt targets,
# directly or through our own libraries.
function(qrvk_links_qt target var)
    set(${var} FALSE PARENT_SCOPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported)
        return()
    endif()
    set(libs)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(found ${target} ${property})
        if(found)
            list(APPEND libs ${found})
        endif()
    endforeach()
    foreach(lib IN LISTS libs)
        if(lib IN_LIST ARGN)
            set(${var} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${lib} AND NOT lib MATCHES "^Qt6::")
            qrvk_links_qt(${lib} sub ${ARGN})
            if(sub)
                set(${var} TRUE PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

# qrvk_code_pch(<dir>): every library and program of <dir> and its subfolders that has no
# precompiled headers of its own (test programs have the tests' set) and links Qt reuses one of the
# two sets.
function(qrvk_code_pch dir)
    if(NOT TARGET qrvkcorepch)
        set(stub "${CMAKE_BINARY_DIR}/qrvkpch.cpp")
        file(CONFIGURE OUTPUT "${stub}" CONTENT "// Only here to make the precompiled headers.\n")
        add_library(qrvkcorepch OBJECT "${stub}")
        set_property(TARGET qrvkcorepch PROPERTY AUTOMOC OFF)
        target_link_libraries(qrvkcorepch PRIVATE Qt6::Core)
        target_precompile_headers(qrvkcorepch PRIVATE ${QRVK_CORE_PCH_HEADERS})
        add_library(qrvkwidgetspch OBJECT "${stub}")
        set_property(TARGET qrvkwidgetspch PROPERTY AUTOMOC OFF)
        target_link_libraries(qrvkwidgetspch PRIVATE Qt6::Widgets)
        target_precompile_headers(qrvkwidgetspch PRIVATE ${QRVK_WIDGETS_PCH_HEADERS})
    endif()
    qrvk_code_targets(targets "${dir}")
    foreach(target IN LISTS targets)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(own OR reused)
            continue()
        endif()
        # Both sets are built with Qt's flags (-fPIC), which a program without Qt lacks.
        qrvk_links_qt(${target} qt Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::PrintSupport Qt6::Concurrent)
        if(NOT qt)
            continue()
        endif()
        qrvk_links_qt(${target} widgets Qt6::Widgets Qt6::PrintSupport)
        if(widgets)
            target_precompile_headers(${target} REUSE_FROM qrvkwidgetspch)
        else()
            target_precompile_headers(${target} REUSE_FROM qrvkcorepch)
        endif()
    endforeach()
endfunction()
