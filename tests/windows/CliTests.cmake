# The CLI's test programs for Windows, included from CoreTests.cmake (which gives `tests`,
# the runtime DLLs and teedesk_windows_test). Programs a test starts are built or copied beside
# it: Windows looks for them first in the test program's own folder, and finds the DLLs there.
target_sources(teedesk_testsupport PRIVATE ${tests}/support/ChildProgramWindows.cpp)

set(cli ${PROJECT_SOURCE_DIR}/cli)

# The output file alone (the terminal host's arithmetic is the same on both systems).
teedesk_windows_test(cli_tests
  SOURCES ${tests}/cli/OutputFileTest.cpp ${cli}/OutputFile.cpp ${cli}/OutputFileWindows.cpp
  LIBRARIES teedesk_device teedesk_testsupport)
target_include_directories(cli_tests PRIVATE ${cli})

add_executable(teedesk_stop_child ${tests}/cli/StopChild.cpp ${cli}/OutputFile.cpp ${cli}/OutputFileWindows.cpp)
target_include_directories(teedesk_stop_child PRIVATE ${cli})
target_link_libraries(teedesk_stop_child PRIVATE teedesk_device)
add_dependencies(teedesk_stop_child teedesk_windows_runtime)
teedesk_windows_test(stop_cleanup_tests SOURCES ${tests}/cli/StopCleanupTest.cpp LIBRARIES teedesk_testsupport)
target_compile_definitions(stop_cleanup_tests PRIVATE TEEDESK_STOP_CHILD="$<TARGET_FILE_NAME:teedesk_stop_child>")
add_dependencies(stop_cleanup_tests teedesk_stop_child)

if(TARGET teedesk-cli)
  add_custom_target(teedesk_windows_cli_beside_tests
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:teedesk-cli> ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS teedesk-cli
    COMMENT "teedesk-cli.exe beside the test programs")
  # The program opens watches through hidapi: without its DLL beside it, it cannot start.
  add_dependencies(teedesk_windows_cli_beside_tests teedesk_windows_hidapi_dll teedesk_windows_runtime)
  teedesk_windows_test(cli_program_tests SOURCES ${tests}/cli/CliProgramTest.cpp
    LIBRARIES teedesk_sessions teedesk_testsupport)
  target_include_directories(cli_program_tests PRIVATE ${PROJECT_SOURCE_DIR}/sim)
  target_compile_definitions(cli_program_tests PRIVATE TEEDESK_CLI="$<TARGET_FILE_NAME:teedesk-cli>"
    TEEDESK_VERSION="${PROJECT_VERSION}" TEEDESK_ROOTED_FILE="${PROJECT_SOURCE_DIR}/tests/rounds/gpx-subset.xsd")
  add_dependencies(cli_program_tests teedesk_windows_cli_beside_tests)

  teedesk_windows_test(round_commands_tests SOURCES ${tests}/rounds/RoundCommandsTest.cpp
    LIBRARIES rounds_testsupport nlohmann_json::nlohmann_json)
  target_compile_definitions(round_commands_tests PRIVATE TEEDESK_CLI_PATH="$<TARGET_FILE_NAME:teedesk-cli>")
  add_dependencies(round_commands_tests teedesk_windows_cli_beside_tests)
endif()
