# The tests of the host's protocol logic over a simulated watch, on the bus inside the process
# (Windows has no Unix sockets for the socket bus). Included from CoreTests.cmake, whose
# functions and support libraries it uses. The socket bus's own tests (SocketBusTest.cpp,
# VhidBackend's folder watching) stay Linux's.
find_package(nlohmann_json REQUIRED)

add_library(teedesk_testbus STATIC ${tests}/support/TestBusInProcess.cpp)
target_link_libraries(teedesk_testbus PUBLIC teedesk_testsupport teedesk_sim)

teedesk_windows_test(sim_tests
  SOURCES ${tests}/sim/InProcessBusTest.cpp ${tests}/sim/SimulatedWatchTest.cpp ${tests}/sim/SessionGeneratorTest.cpp
  LIBRARIES teedesk_sim teedesk_playdata teedesk_testbus)

# Discovery, the connection watcher, the device session and the three operations end to end.
teedesk_windows_test(bus_tests
  SOURCES ${tests}/device/DiscoveryTest.cpp ${tests}/device/ConnectionWatcherTest.cpp
    ${tests}/device/DeviceSessionTest.cpp ${tests}/course/CourseSimTest.cpp ${tests}/course/CourseTestSupport.cpp
    ${tests}/firmware/FirmwareSimTest.cpp ${tests}/playdata/DownloadOverBusTest.cpp
  LIBRARIES teedesk_course teedesk_coursemaker teedesk_firmware teedesk_firmwaremaker teedesk_playdata
    teedesk_testbus teedesk_testsupport_csv)

add_library(teedesk_reliabilityrig STATIC ${tests}/reliability/WatchRig.cpp)
target_include_directories(teedesk_reliabilityrig PUBLIC ${tests}/reliability)
target_compile_definitions(teedesk_reliabilityrig PRIVATE RELIABILITY_COURSE_FIXTURES="${tests}/course/fixtures")
target_link_libraries(teedesk_reliabilityrig PUBLIC teedesk_firmware teedesk_course teedesk_playdata teedesk_testbus
  teedesk_testsupport_csv PRIVATE teedesk_coursemaker teedesk_firmwaremaker nlohmann_json::nlohmann_json)
teedesk_windows_test(reliability_tests
  SOURCES ${tests}/reliability/FaultMatrixTest.cpp ${tests}/reliability/UnplugStormTest.cpp
  LIBRARIES teedesk_reliabilityrig)

# The backend the front ends' options choose: --simulate on the bus inside the process.
teedesk_windows_test(frontend_tests
  SOURCES ${tests}/frontend/BackendChoiceTest.cpp
  LIBRARIES teedesk_frontend teedesk_testsupport)
add_dependencies(frontend_tests teedesk_windows_hidapi_dll)
