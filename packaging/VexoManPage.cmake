# The man page vexo.1, made at build time by help2man from `vexo --help` and the --help
# of every subcommand, so it always matches the program. Without help2man there is none.
find_program(VEXO_HELP2MAN help2man)
if(NOT VEXO_HELP2MAN)
  message(STATUS "vexo man page not built: help2man is missing (Debian package help2man)")
  return()
endif()
set(vexo_man ${PROJECT_BINARY_DIR}/packaging/vexo.1)
set(vexo_man_static ${PROJECT_BINARY_DIR}/packaging/vexo.h2m)
configure_file(${VEXO_PACKAGING_DIR}/vexo.h2m.in ${vexo_man_static} @ONLY)
add_custom_command(OUTPUT ${vexo_man}
  COMMAND ${CMAKE_COMMAND} -DVEXO=$<TARGET_FILE:vexo> -DHELP2MAN=${VEXO_HELP2MAN}
          -DSTATIC_PART=${vexo_man_static} -DOUTPUT=${vexo_man}
          -P ${VEXO_PACKAGING_DIR}/make-man-page.cmake
  DEPENDS vexo ${vexo_man_static} ${VEXO_PACKAGING_DIR}/make-man-page.cmake
  COMMENT "Writing the vexo man page"
  VERBATIM)
add_custom_target(vexo_man_page ALL DEPENDS ${vexo_man})
install(FILES ${vexo_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
