# What `cmake --install` puts under its prefix: the public headers, the library (on Windows the DLL in bin/ and
# its import library in lib/) and a CMake package, with which another project writes find_package(zorva) and
# links zorva::zorva. The simulator, the examples and the tests stay behind.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(zorva_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zorva)
install(TARGETS zorva EXPORT zorva-targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zorva-targets NAMESPACE zorva:: DESTINATION ${zorva_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/zorvaConfig.cmake INSTALL_DESTINATION ${zorva_package_dir})
# A project that asks for 4.0 accepts any later 4.x, and no 5.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvaConfig.cmake ${PROJECT_BINARY_DIR}/zorvaConfigVersion.cmake
    DESTINATION ${zorva_package_dir})
