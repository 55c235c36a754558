# Single-instance endpoints and the exit broadcast over local sockets.
qrvk_sources(ipc_sources "${CMAKE_CURRENT_SOURCE_DIR}/ipc")
target_sources(qrvkplatform PRIVATE ${ipc_sources})
target_link_libraries(qrvkplatform PUBLIC Qt6::Network)
