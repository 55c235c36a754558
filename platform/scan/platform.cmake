# Scanner access over SANE, with its dialogs: part of the widgets library. The scanner library is
# loaded at run time; its header comes from libsane-dev.
find_path(SANE_INCLUDE_DIR sane/sane.h REQUIRED)
qrvk_sources(scan_sources "${CMAKE_CURRENT_SOURCE_DIR}/scan")
target_sources(qrvkplatformwidgets PRIVATE ${scan_sources})
target_include_directories(qrvkplatformwidgets PUBLIC "${SANE_INCLUDE_DIR}")
target_link_libraries(qrvkplatformwidgets PRIVATE ${CMAKE_DL_LIBS})

# For the tests: a scanner library that passes every call on to the real one and counts the calls
# made while another one is inside.
qrvk_plugin(SaneCallChecker TEST SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/sane/SaneCallChecker.cpp"
    LIBS ${CMAKE_DL_LIBS} Threads::Threads)
if(TARGET SaneCallChecker)
    target_include_directories(SaneCallChecker PRIVATE "${SANE_INCLUDE_DIR}")
endif()
