# Scanner access over SANE, with its dialogs: part of the widgets library. The scanner library is
# loaded at run time; its header comes from libsane-dev.
find_path(SANE_INCLUDE_DIR sane/sane.h REQUIRED)
qrvk_sources(scan_sources "${CMAKE_CURRENT_SOURCE_DIR}/scan")
target_sources(qrvkplatformwidgets PRIVATE ${scan_sources})
target_include_directories(qrvkplatformwidgets PUBLIC "${SANE_INCLUDE_DIR}")
target_link_libraries(qrvkplatformwidgets PRIVATE ${CMAKE_DL_LIBS})
