# Read by ctest (a test include file that qrvk_test writes per test program): one test per suite of
# the program, each running that suite's cases in one process. Expects QRVK_SUITE_PROGRAM (the
# program), QRVK_SUITE_ENV (its environment, a list of VAR=value), QRVK_SUITE_LABELS and
# QRVK_SUITE_LAUNCHER (a command the program runs under, or empty) and QRVK_SUITE_CMAKE (the cmake
# program, which ctest does not name).
if(NOT EXISTS "${QRVK_SUITE_PROGRAM}")
    get_filename_component(missing "${QRVK_SUITE_PROGRAM}" NAME)
    add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
    return()
endif()
# The listing is kept beside the program and made again only when the program is newer.
set(listing "${QRVK_SUITE_PROGRAM}.suites")
if(NOT EXISTS "${listing}" OR "${QRVK_SUITE_PROGRAM}" IS_NEWER_THAN "${listing}")
    # Listed off screen: an X server may not be there yet.
    execute_process(COMMAND "${QRVK_SUITE_CMAKE}" -E env QT_QPA_PLATFORM=offscreen "${QRVK_SUITE_PROGRAM}" --gtest_list_tests
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${QRVK_SUITE_PROGRAM} --gtest_list_tests failed (${rc}):\n${out}${err}")
    endif()
    # Suites stand at the start of a line and end with a dot; their cases are indented.
    string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." heads "${out}")
    set(suites)
    foreach(head IN LISTS heads)
        string(STRIP "${head}" head)
        string(REGEX REPLACE "\\.$" "" head "${head}")
        list(APPEND suites "${head}")
    endforeach()
    list(REMOVE_DUPLICATES suites)
    string(REPLACE ";" "\n" text "${suites}")
    file(WRITE "${listing}" "${text}\n")
endif()
file(STRINGS "${listing}" suites)
foreach(suite IN LISTS suites)
    add_test("${suite}" ${QRVK_SUITE_LAUNCHER} "${QRVK_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${QRVK_SUITE_ENV}" LABELS "${QRVK_SUITE_LABELS}")
endforeach()
