# An installation from a copy of the disk outlives the copy and the build tree.
tocalis_add_test(NAME tst_install_standalone SOURCES tst_install_standalone.cpp
  LIBS tocalis_installe)
target_compile_definitions(tst_install_standalone PRIVATE
  TOCALIS_DISK_DIR="${TOCALIS_DISK_DIR}"
  TOCALIS_BUILD_TREE="${CMAKE_BINARY_DIR}"
  TOCALIS_SOURCE_TREE="${PROJECT_SOURCE_DIR}"
  TOCALIS_ECHO_WINHELP="$<TARGET_FILE:tocalis_echo_winhelp>")
add_dependencies(tst_install_standalone install_exe tocalis_disk_platform tocalis tocalis_echo_winhelp
  tocalis_sounds tocalis_help tocalis_settings)
