# The window's Qt test programs for Windows. Wine's offscreen platform has no font database, so
# they run on Xvfb with the Windows platform plugin, all inside one display and one wineserver:
# a single ctest entry runs tests/windows/run-app-tests over them, alone (it stops and awaits
# the prefix's wineserver). Their own folder keeps run-core-tests, which runs every program
# beside the core's without a display, away from them.
if(NOT TARGET teedesk_controls)
  return()
endif()

set(app_tests_dir ${CMAKE_CURRENT_BINARY_DIR}/app)
set(app_test_programs "")

function(teedesk_windows_app_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${app_tests_dir})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Qt6::Test)
  add_dependencies(${name} teedesk_windows_app_runtime)
  set(app_test_programs ${app_test_programs} $<TARGET_FILE:${name}> PARENT_SCOPE)
endfunction()

# The compiler's runtime, hidapi, Qt's libraries and its Windows platform plugin beside the programs, as
# the installer lays them out (the application's folder is on Qt's plugin path).
set(qt_dlls "")
foreach(library Core Gui Widgets Test)
  list(APPEND qt_dlls $<TARGET_FILE:Qt6::${library}>)
endforeach()
add_custom_target(teedesk_windows_app_runtime
  COMMAND ${CMAKE_COMMAND} -E make_directory ${app_tests_dir}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${qt_dlls} ${hidapi_dll_dir}/libhidapi.dll
          ${app_tests_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> ${app_tests_dir}/platforms
  COMMENT "The runtime and Qt DLLs beside the window's test programs")

# The controls, one program per control, as on Linux.
foreach(test ButtonTest:button ProgressBarTest:progress HyperLinkTest:hyperlink)
  string(REPLACE ":" ";" parts ${test})
  list(GET parts 0 source)
  list(GET parts 1 control)
  teedesk_windows_app_test(app_controls_${control}_tests SOURCES ${tests}/app/${source}.cpp LIBRARIES teedesk_controls)
endforeach()

teedesk_windows_app_test(app_instance_lock_tests SOURCES ${tests}/app/InstanceLockTest.cpp
  LIBRARIES teedesk_instance_lock)

# The operation pages, one program per concern, over a simulated watch on the bus inside the
# process. Left out: the main window's tests, which find the socket bus through /proc and stop
# the program with POSIX signals.
if(TARGET teedesk_app)
  add_library(app_pages_fixture STATIC ${tests}/app/PagesFixture.cpp)
  set_target_properties(app_pages_fixture PROPERTIES AUTOMOC ON)
  target_link_libraries(app_pages_fixture PUBLIC teedesk_app teedesk_app_testing teedesk_sim teedesk_testbus
    teedesk_firmwaremaker teedesk_coursemaker teedesk_playdata Qt6::Test)
  target_compile_definitions(app_pages_fixture PRIVATE COURSE_FIXTURES="${tests}/course/fixtures")
  foreach(test PageDisplayTest:display PageOperationTest:operation TransferLockTest:lock PageDialogsTest:dialogs)
    string(REPLACE ":" ";" parts ${test})
    list(GET parts 0 source)
    list(GET parts 1 concern)
    teedesk_windows_app_test(app_pages_${concern}_tests SOURCES ${tests}/app/${source}.cpp LIBRARIES app_pages_fixture)
  endforeach()
  # Windows shows its own file dialog, driven through its window.
  target_sources(app_pages_dialogs_tests PRIVATE ${tests}/app/NativeFileDialogWindows.cpp)
endif()

# ctest's limit lies beyond every program's own (and its kill) plus the final wait for Wine's
# processes: ctest ending the script first would skip that wait and leave Wine running.
set(app_program_seconds 300)
list(LENGTH app_test_programs app_program_count)
math(EXPR app_tests_seconds "${app_program_count} * (${app_program_seconds} + 10) + 120")
add_test(NAME app_tests_on_xvfb
  COMMAND ${CMAKE_COMMAND} -E env ${wine_environment} "TEEDESK_WINDOWS_CACHE=${TEEDESK_WINDOWS_CACHE}"
          "TEEDESK_WINE_TEST_SECONDS=${app_program_seconds}"
          ${CMAKE_CURRENT_LIST_DIR}/run-app-tests ${app_test_programs})
set_tests_properties(app_tests_on_xvfb PROPERTIES RUN_SERIAL ON TIMEOUT ${app_tests_seconds})
