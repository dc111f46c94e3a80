# Lines (counter Mpix, per second), BMP loading with scaling (ms), smoothing (ms per block): bin/images_bench.
vexo_add_bench(images_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_bench.cpp LIBS Vexo_Main vexo_common)
