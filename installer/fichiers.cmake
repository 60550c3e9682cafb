# Fichiers: the installer's file and directory routines, over the DOS services.
add_library(tocalis_fichiers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fichiers.h
  ${CMAKE_CURRENT_LIST_DIR}/fichiers.cpp)
target_include_directories(tocalis_fichiers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tocalis_fichiers PUBLIC tocalis_platform_dos)
