# ImportMD2 and ImportBorvin: whole imports through the reference host, the parse alone,
# and libassimp reading the same MD2 files without post-processing.
if(TARGET ImportMD2 AND TARGET ImportBorvin AND TARGET vexo_host)
  find_package(assimp CONFIG QUIET)
  vexo_add_bench(import_md2_bvn_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_md2_bvn.cpp
    LIBS vexo_host vexo_md2_model vexo_bvn_model vexo_test_writers)
  if(assimp_FOUND)
    target_link_libraries(import_md2_bvn_bench PRIVATE assimp::assimp)
    target_compile_definitions(import_md2_bvn_bench PRIVATE VEXO_HAVE_ASSIMP=1)
  endif()
  add_dependencies(import_md2_bvn_bench ImportMD2 ImportBorvin)
endif()
