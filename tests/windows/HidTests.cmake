# The hidapi backend on Windows: its notification window driven as Windows drives it.

# With hidapi's own library, beside the program so Wine finds it.
get_filename_component(hidapi_dll_dir "${HIDAPI_LIBRARY_DIRS}/../bin" ABSOLUTE)
add_custom_target(teedesk_windows_hidapi_dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${hidapi_dll_dir}/libhidapi.dll ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "hidapi's DLL beside the test programs")
teedesk_windows_test(hidapi_wine_tests
  SOURCES ${tests}/device/HidapiUnderWineTest.cpp ${tests}/device/HidNoticeSender.cpp
  LIBRARIES teedesk_device_hidapi teedesk_hidapi_headers)
add_dependencies(hidapi_wine_tests teedesk_windows_hidapi_dll)

# The device filter as Windows compares its paths.
target_sources(device_tests PRIVATE ${tests}/device/DevicePathTest.cpp)

# The backend's Windows side over a fake of hidapi: interfaces Wine does not have.
teedesk_windows_test(hidapi_backend_windows_tests
  SOURCES ${tests}/device/HidapiBackendWindowsTest.cpp ${tests}/device/FakeHidapiWindows.cpp
    ${tests}/device/HidNoticeSender.cpp ${TEEDESK_HIDAPI_SOURCES}
  LIBRARIES teedesk_device teedesk_hidapi_headers teedesk_testsupport)
