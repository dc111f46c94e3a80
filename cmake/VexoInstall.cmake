# What `cmake --install` puts under the prefix:
#   bin/vexo                          the command
#   <libdir>/Vexo_Main.so             the raster library, for linking
#   <libdir>/vexo/                    the plug-ins and the user32 stand-in they load
#   <includedir>/Vexo_Main.h, vexo/   the raster library's public headers
#   <includedir>/vexo_plugin/         the exchange records and message codes of the plug-ins
#   <libdir>/cmake/Vexo/              find_package(Vexo): Vexo::Vexo_Main, Vexo::plugin_records,
#                                     Vexo::vexo
#   <libdir>/pkgconfig/vexo.pc        the same library for pkg-config
#   share/man/man1/vexo.1             made from `vexo --help` (with help2man)
#   share/bash-completion/completions/vexo
# Everything is found relative to where it lies, so an installed tree can be moved.
# Test fixtures (the probe plug-in) live under tests/ and are never installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix (the installed tree finds itself by relative paths), not ${${dir}}")
  endif()
endforeach()
set(VEXO_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/vexo)
set(VEXO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vexo)
set(VEXO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Relative path from folder `from` to folder `to`, both below the prefix.
function(vexo_install_relative out from to)
  file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

install(TARGETS Vexo_Main EXPORT VexoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/raster/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# What a host of its own needs to speak to the plug-ins; both headers stand alone.
install(FILES ${PROJECT_SOURCE_DIR}/plugin/include/vexo_plugin/records.hpp
              ${PROJECT_SOURCE_DIR}/plugin/include/vexo_plugin/messages.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vexo_plugin)

# The plug-ins: every library below tools/ and importers/. Each finds libvexo_user32.so
# next to itself ($ORIGIN), so the stand-in goes into the same folder.
set(vexo_plugins "")
foreach(dir tools importers)
  vexo_collect_shared_libraries(${PROJECT_SOURCE_DIR}/${dir} found)
  list(APPEND vexo_plugins ${found})
endforeach()
if(TARGET vexo_user32)
  list(APPEND vexo_plugins vexo_user32)
endif()
install(TARGETS ${vexo_plugins}
  LIBRARY DESTINATION ${VEXO_INSTALL_PLUGINDIR}
  RUNTIME DESTINATION ${VEXO_INSTALL_PLUGINDIR})

if(TARGET vexo)
  vexo_install_relative(to_lib ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
  vexo_install_relative(to_plugins ${CMAKE_INSTALL_BINDIR} ${VEXO_INSTALL_PLUGINDIR})
  # The program loads Vexo_Main from the library folder and the user32 stand-in from the
  # plug-in folder, and looks for the plug-ins there before its own folder.
  set_target_properties(vexo PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib};$ORIGIN/${to_plugins}")
  target_compile_definitions(vexo PRIVATE VEXO_INSTALLED_PLUGIN_FOLDER="${to_plugins}")
  install(TARGETS vexo EXPORT VexoTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(${VEXO_PACKAGING_DIR}/VexoManPage.cmake)
  install(FILES ${VEXO_PACKAGING_DIR}/vexo.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vexo)
endif()

install(EXPORT VexoTargets NAMESPACE Vexo:: DESTINATION ${VEXO_INSTALL_CMAKEDIR})
configure_package_config_file(${VEXO_PACKAGING_DIR}/VexoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/VexoConfig.cmake
  INSTALL_DESTINATION ${VEXO_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR VEXO_INSTALL_PLUGINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/VexoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/VexoConfig.cmake ${PROJECT_BINARY_DIR}/packaging/VexoConfigVersion.cmake
  DESTINATION ${VEXO_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place.
vexo_install_relative(VEXO_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig "")
configure_file(${VEXO_PACKAGING_DIR}/vexo.pc.in ${PROJECT_BINARY_DIR}/packaging/vexo.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/vexo.pc INPUT ${PROJECT_BINARY_DIR}/packaging/vexo.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/packaging/vexo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
