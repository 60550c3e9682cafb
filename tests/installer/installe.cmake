# The installer's window and flow, its copy pass and group commands, and its two controls.
set(_install_screens "TOCALIS_SCREENSHOT_DIR=\"${CMAKE_BINARY_DIR}/screenshots\"")
foreach(_t flow copie hostile window)
  tocalis_add_test(NAME tst_installe_${_t}
    SOURCES tst_installe_${_t}.cpp installetest.h
    LIBS tocalis_installe)
endforeach()
target_compile_definitions(tst_installe_copie PRIVATE ${_install_screens})
target_include_directories(tst_installe_hostile PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/dos)
tocalis_add_test(NAME tst_installe_controls
  SOURCES tst_installe_controls.cpp
  LIBS tocalis_platform_gui tocalis_platform_dos)
tocalis_add_test(NAME tst_installe_dde
  SOURCES tst_installe_dde.cpp
  LIBS tocalis_installe Qt6::Network)

# From the build's own installation disk, with the real PROGMAN.
tocalis_add_test(NAME tst_installe_e2e SOURCES tst_installe_e2e.cpp LIBS tocalis_installe)
target_compile_definitions(tst_installe_e2e PRIVATE TOCALIS_DISK_DIR="${TOCALIS_DISK_DIR}")
add_dependencies(tst_installe_e2e PROGMAN WINHELP tocalis tocalis_sounds tocalis_help
  tocalis_settings)

# Under a private X display with a window manager.
tocalis_add_test(NAME tst_installe_frame SOURCES tst_installe_frame.cpp installetest.h
  LIBS tocalis_installe tocalis_test_xsession LABELS xsession)
