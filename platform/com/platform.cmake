# COM's part of the platform: reference-counted objects and the variant.
qrvk_sources(com_sources "${CMAKE_CURRENT_SOURCE_DIR}/com")
target_sources(qrvkplatform PRIVATE ${com_sources})
