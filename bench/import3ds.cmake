# Import3DS: whole imports through the reference host, the parse alone, and libassimp
# reading the same files without post-processing.
if(TARGET Import3DS AND TARGET vexo_host)
  find_package(assimp QUIET)
  vexo_add_bench(import3ds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/import3ds_bench.cpp
    LIBS vexo_host import3ds_parse vexo_test_writers)
  if(assimp_FOUND)
    target_link_libraries(import3ds_bench PRIVATE assimp::assimp)
    target_compile_definitions(import3ds_bench PRIVATE VEXO_HAVE_ASSIMP=1)
  endif()
  add_dependencies(import3ds_bench Import3DS)
endif()
