# Installe: the installer's window and flow, as a library for its tests, and INSTALL.EXE
# on the installation disk beside the six files it copies.
add_library(tocalis_installe STATIC
  ${CMAKE_CURRENT_LIST_DIR}/installe.h
  ${CMAKE_CURRENT_LIST_DIR}/installe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fenetre.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/groupe.cpp
)
target_include_directories(tocalis_installe PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tocalis_installe PUBLIC
  tocalis_platform_gui tocalis_fichiers tocalis_platform_dde tocalis_platform_dos
  tocalis_install_art)

add_executable(install_exe ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(install_exe PRIVATE tocalis_installe)
set_target_properties(install_exe PROPERTIES
  OUTPUT_NAME "INSTALL.EXE"
  RUNTIME_OUTPUT_DIRECTORY "${TOCALIS_DISK_DIR}")
# What INSTALL finds at run time in the build's platform directory.
if(TARGET PROGMAN)
  add_dependencies(install_exe PROGMAN)
endif()
