# Drawing step of the vexo command: bin/vexo_render_bench (items = faces drawn per second).
if(TARGET vexo_cli)
  vexo_add_bench(vexo_render_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vexo_render_bench.cpp LIBS vexo_cli vexo_png vexo_test_writers)
endif()
