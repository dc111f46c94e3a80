# Splitting a fully selected grid mesh: time per face must stay flat from 10^4 to 10^6 faces.
vexo_add_bench(tools_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp LIBS vexo_splitcore vexo_pointbind_core)
