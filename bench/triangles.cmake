# Triangle functions against a straightforward walk: bin/triangles_bench (bench/triangle-report
# prints the ratio table).
vexo_add_bench(triangles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangles_bench.cpp LIBS Vexo_Main)
