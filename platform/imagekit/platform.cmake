# The imaging toolkit over libtiff, libjpeg, libpng and libexif.
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
qrvk_sources(imagekit_sources "${CMAKE_CURRENT_SOURCE_DIR}/imagekit")
target_sources(qrvkplatform PRIVATE ${imagekit_sources})
target_link_libraries(qrvkplatform PUBLIC TIFF::TIFF JPEG::JPEG PNG::PNG PkgConfig::LIBEXIF)
