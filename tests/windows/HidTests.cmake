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
