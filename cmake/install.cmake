# What `cmake --install` puts where, and the package a host builds against.
#
# Linux: the header, libtessaro.so (versioned, exporting only the components' functions), the
# platform library, the Winsock provider and the simulated Remote Access service beside it (the
# library finds them from its own directory, so no LD_LIBRARY_PATH is needed), the `tessaro`
# command, a CMake package (find_package(Tessaro) -> Tessaro::tessaro) and a pkg-config file.
# Windows: tessaro.dll, its import library, the .def and the header; `--target package` zips
# them for a Windows user to unpack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSARO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaro)

install(FILES ${PROJECT_SOURCE_DIR}/include/tessaro/tessaro.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessaro)
install(TARGETS tessaro EXPORT TessaroTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TessaroTargets NAMESPACE Tessaro:: FILE TessaroTargets.cmake
        DESTINATION ${TESSARO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TessaroConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TessaroConfig.cmake INSTALL_DESTINATION ${TESSARO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessaroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TessaroConfig.cmake ${CMAKE_BINARY_DIR}/TessaroConfigVersion.cmake
        DESTINATION ${TESSARO_CMAKE_DIR})

if(WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/src/tessaro.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tessaro-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  # Only the library's own files: not the command line or test support.
  set(CPACK_COMPONENTS_ALL Unspecified)
  include(CPack)
else()
  # Each module finds the others beside itself; the command finds them in the library folder.
  set_target_properties(tessaro_platform tessaro_wsock32 tessaro_rasapi32
    PROPERTIES INSTALL_RPATH "$ORIGIN")
  file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(tessaro_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  install(TARGETS tessaro_platform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS tessaro_wsock32 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS tessaro_rasapi32 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS tessaro_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/tessaro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  file(RELATIVE_PATH TESSARO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" TESSARO_PC_TO_PREFIX "${TESSARO_PC_TO_PREFIX}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tessaro.pc.in ${CMAKE_BINARY_DIR}/tessaro.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/tessaro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
