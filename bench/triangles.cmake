# Triangle fill rate: bin/triangles_bench (counter Mpix/s).
vexo_add_bench(triangles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangles_bench.cpp LIBS Vexo_Main)
