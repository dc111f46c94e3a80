# RecordArray filling (records per second, growth by 10000 included) and one Vexo Area run
# through the reference host per model size: bin/frame_bench.
if(TARGET vexo_host AND TARGET vexo_area)
  vexo_add_bench(frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp LIBS vexo_plugin_frame vexo_host)
  add_dependencies(frame_bench vexo_area)
endif()
