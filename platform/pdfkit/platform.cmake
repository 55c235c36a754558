# The PDF writer over QPDF.
find_package(qpdf REQUIRED)
find_package(ZLIB REQUIRED)
qrvk_sources(pdfkit_sources "${CMAKE_CURRENT_SOURCE_DIR}/pdfkit")
target_sources(qrvkplatform PRIVATE ${pdfkit_sources})
target_compile_definitions(qrvkplatform PRIVATE POINTERHOLDER_TRANSITION=4)
target_link_libraries(qrvkplatform PRIVATE qpdf::libqpdf PUBLIC ZLIB::ZLIB)
# Tests make G4 strips with libtiff to feed the writer.
find_package(TIFF REQUIRED)
target_link_libraries(qrvkplatform PUBLIC TIFF::TIFF)
