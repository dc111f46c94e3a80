# Splitting a fully selected grid mesh: time per face must stay flat from 10^4 to 10^6 faces,
# in the shared core and through the reference host with the built EdgeSplitter.
if(NOT WIN32)
  vexo_add_bench(tools_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp
    LIBS vexo_splitcore vexo_pointbind_core vexo_host)
  add_dependencies(tools_bench vexo_edgesplit)
endif()
