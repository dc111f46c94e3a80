# Import3DS: whole imports through the reference host, the parse alone, and libassimp
# reading the same files without post-processing.
if(TARGET Import3DS AND TARGET vexo_host)
  find_package(assimp QUIET)
  vexo_add_bench(import3ds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/import3ds_bench.cpp
    LIBS vexo_host vexo_3ds_model vexo_test_writers)
  if(assimp_FOUND)
    target_link_libraries(import3ds_bench PRIVATE assimp::assimp)
    target_compile_definitions(import3ds_bench PRIVATE VEXO_HAVE_ASSIMP=1)
  endif()
  # lib3ds (Debian lib3ds-dev) as a second peer; the benchmarks are left out without it.
  find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h)
  find_library(LIB3DS_LIBRARY 3ds)
  if(LIB3DS_INCLUDE_DIR AND LIB3DS_LIBRARY)
    target_include_directories(import3ds_bench SYSTEM PRIVATE ${LIB3DS_INCLUDE_DIR})
    target_link_libraries(import3ds_bench PRIVATE ${LIB3DS_LIBRARY})
    target_compile_definitions(import3ds_bench PRIVATE VEXO_HAVE_LIB3DS=1)
  else()
    message(STATUS "import3ds_bench: lib3ds not found (Debian lib3ds-dev); its benchmarks are left out")
  endif()
  add_dependencies(import3ds_bench Import3DS)
endif()
