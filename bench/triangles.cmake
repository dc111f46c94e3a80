# Triangle functions against a straightforward walk: bin/triangles_bench; Mesa's llvmpipe
# as the peer: bin/triangles_osmesa_bench (with libosmesa6-dev). bench/triangle-report
# prints the tables.
vexo_add_bench(triangles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangles_bench.cpp LIBS Vexo_Main)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(OSMESA QUIET IMPORTED_TARGET osmesa)
endif()
if(OSMESA_FOUND)
  vexo_add_bench(triangles_osmesa_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangles_osmesa_bench.cpp
                 LIBS Vexo_Main PkgConfig::OSMESA)
else()
  message(STATUS "triangles_osmesa_bench skipped: the llvmpipe peer needs libosmesa6-dev")
endif()
