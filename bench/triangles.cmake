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

# The same benchmark over the triangle core compiled into the program instead of the
# library's exports, so VEXO_SPAN_LEVEL (scalar, sse2, avx2, avx512) can cap the span level:
# CPUs without the widest units are measured on this one.
vexo_add_bench(triangles_level_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangles_bench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/span_level_main.cpp ${PROJECT_SOURCE_DIR}/raster/triangles/triangles.cpp
               LIBS vexo_triangle_spans vexo_raster_internal vexo_exact_float)
