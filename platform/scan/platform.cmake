# Scanner access over SANE. The library is loaded at run time; its header comes from libsane-dev.
find_path(SANE_INCLUDE_DIR sane/sane.h REQUIRED)
qrvk_sources(scan_sources "${CMAKE_CURRENT_SOURCE_DIR}/scan")
target_sources(qrvkplatform PRIVATE ${scan_sources})
target_include_directories(qrvkplatform PUBLIC "${SANE_INCLUDE_DIR}")
target_link_libraries(qrvkplatform PRIVATE ${CMAKE_DL_LIBS})
