# The writers of vexo convert and the JSON model reader: bin/convert_bench (items = triangles).
if(TARGET vexo_convert)
  vexo_add_bench(convert_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_bench.cpp LIBS vexo_convert)
endif()
