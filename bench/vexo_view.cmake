# vexo view: one frame of sydney.md2 drawn, encoded and sent, and its parts
# (bin/vexo_view_bench).
if(TARGET vexo_view)
  vexo_add_bench(vexo_view_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vexo_view_bench.cpp LIBS vexo_view PkgConfig::HTTPLIB)
  add_dependencies(vexo_view_bench vexo)
endif()
