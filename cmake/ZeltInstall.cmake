# Installation of the two libraries for programs outside the tree: a
# pkg-config file and a CMake package each, both relocatable, so a tree
# installed under any prefix (a .deb's /usr, a test's temporary directory)
# is found where it lies.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# zelt_install_package(NAME DESCRIPTION text LIBS flags [LIBS_PRIVATE flags]
#                      [DEPENDENCIES package...])
# Expects the export set NAMETargets and the install component NAME.
function(zelt_install_package name)
  cmake_parse_arguments(P "" "DESCRIPTION;LIBS;LIBS_PRIVATE" "DEPENDENCIES" ${ARGN})
  set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  set(_pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${_cmakedir} COMPONENT ${name})

  set(PACKAGE_NAME ${name})
  set(PACKAGE_DEPENDENCIES "")
  foreach(_dep IN LISTS P_DEPENDENCIES)
    string(APPEND PACKAGE_DEPENDENCIES "find_dependency(${_dep})\n")
  endforeach()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${_cmakedir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    DESTINATION ${_cmakedir} COMPONENT ${name})

  # The prefix as seen from the .pc file's own folder.
  file(RELATIVE_PATH PC_PREFIX "/zelt/${_pcdir}" "/zelt")
  string(REGEX REPLACE "/$" "" PC_PREFIX "${PC_PREFIX}")
  set(PC_NAME ${name})
  set(PC_DESCRIPTION "${P_DESCRIPTION}")
  set(PC_LIBS "${P_LIBS}")
  set(PC_LIBS_PRIVATE "${P_LIBS_PRIVATE}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/install/package.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${_pcdir} COMPONENT ${name})
endfunction()

# zelt_install_program(target...): the programs, into bin/.
function(zelt_install_program)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()
