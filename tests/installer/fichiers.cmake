# tests of installer/fichiers: the installer's file routines and their result codes
tocalis_add_test(NAME tst_fichiers SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fichiers.cpp
  LIBS tocalis_fichiers)
target_include_directories(tst_fichiers PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/dos)
