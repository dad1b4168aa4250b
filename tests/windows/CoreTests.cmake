# The test programs of the core that need neither the virtual bus nor the programs above the
# core, built for Windows and run through Wine (the toolchain's emulator). Included from
# tests/CMakeLists.txt in place of the suite folders when building for Windows.
set(tests ${CMAKE_CURRENT_SOURCE_DIR})

add_library(teedesk_testsupport STATIC ${tests}/support/TempDirWindows.cpp ${tests}/support/FakeHidBackend.cpp
  ${tests}/support/RecordingHost.cpp)
target_include_directories(teedesk_testsupport PUBLIC ${tests}/support)
target_link_libraries(teedesk_testsupport PUBLIC teedesk_device GTest::gtest)
add_library(teedesk_testsupport_csv STATIC ${tests}/support/Converted.cpp)
target_link_libraries(teedesk_testsupport_csv PUBLIC teedesk_testsupport teedesk_playdata)

# The file makers come from tools/; the simulator's session generator without the bus.
find_package(nlohmann_json REQUIRED)
add_library(teedesk_sessions STATIC ${PROJECT_SOURCE_DIR}/sim/SessionGenerator.cpp)
target_include_directories(teedesk_sessions PUBLIC ${PROJECT_SOURCE_DIR}/sim)
target_link_libraries(teedesk_sessions PUBLIC teedesk_device PRIVATE teedesk_playdata)

# The compiler's runtime DLLs beside the programs, where Windows looks first, so Wine runs them
# from ctest without a search path; the cache's own Wine prefix keeps ~/.wine untouched.
set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND runtime_dlls "${found}")
endforeach()
add_custom_target(teedesk_windows_runtime
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "The compiler's runtime DLLs beside the test programs")
# A prefix of one's own (WINEPREFIX at configure time) keeps parallel runs from sharing one
# wineserver.
if(DEFINED ENV{WINEPREFIX})
  set(default_prefix "$ENV{WINEPREFIX}")
else()
  set(default_prefix "${TEEDESK_WINDOWS_CACHE}/wineprefix")
endif()
set(TEEDESK_WINEPREFIX "${default_prefix}" CACHE PATH "The Wine prefix the Windows tests run in")
set(wine_environment "WINEPREFIX=${TEEDESK_WINEPREFIX}" "WINEDEBUG=-all")

function(teedesk_windows_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  # One ctest entry per program: discovering each test would start Wine hundreds of times.
  add_dependencies(${name} teedesk_windows_runtime)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${wine_environment}" TIMEOUT 300)
endfunction()

teedesk_windows_test(course_tests
  SOURCES ${tests}/course/CourseBadInputTest.cpp ${tests}/course/CourseFormatTest.cpp
    ${tests}/course/CourseImageTest.cpp ${tests}/course/CourseMakerTest.cpp ${tests}/course/CourseTestSupport.cpp
    ${tests}/course/CourseWriterTest.cpp ${tests}/course/Rc4Test.cpp
  LIBRARIES teedesk_course teedesk_coursemaker teedesk_playdata teedesk_testsupport)
target_compile_definitions(course_tests PRIVATE COURSE_FIXTURES="${tests}/course/fixtures")

teedesk_windows_test(firmware_tests
  SOURCES ${tests}/firmware/FirmwareFormatTest.cpp ${tests}/firmware/VersionTextTest.cpp
    ${tests}/firmware/WriteFirmwareTest.cpp
  LIBRARIES teedesk_firmware teedesk_firmwaremaker teedesk_testsupport)

teedesk_windows_test(playdata_tests
  SOURCES ${tests}/playdata/Cp932ConverterTest.cpp ${tests}/playdata/CsvFileTest.cpp
    ${tests}/playdata/CsvFormatTest.cpp ${tests}/playdata/CsvSectionsTest.cpp ${tests}/playdata/PlayDataDownloadTest.cpp
  LIBRARIES teedesk_playdata teedesk_sessions teedesk_testsupport_csv)
target_compile_definitions(playdata_tests PRIVATE PLAYDATA_FIXTURES="${tests}/playdata/fixtures")

teedesk_windows_test(device_tests
  SOURCES ${tests}/device/CommandPacketTest.cpp ${tests}/device/DeviceLinkExchangeTest.cpp
    ${tests}/device/DiscoveryFaultsTest.cpp ${tests}/device/RecordingBackendTest.cpp
    ${tests}/device/ReportDescriptorTest.cpp ${tests}/device/SystemFileTest.cpp
  LIBRARIES teedesk_device teedesk_testsupport)

teedesk_windows_test(transfer_tests
  SOURCES ${tests}/transfer/BlockTransferTest.cpp
  LIBRARIES teedesk_firmware teedesk_firmwaremaker teedesk_course teedesk_playdata teedesk_testsupport)

# The rounds without their commands (those run teedesk-cli); the outside checkers of the
# exports (gpsbabel, xmllint, ogrinfo) are Linux programs, so those checks skip.
add_library(rounds_testsupport STATIC ${tests}/rounds/RoundsTestSupport.cpp)
target_include_directories(rounds_testsupport PUBLIC ${tests}/rounds)
target_compile_definitions(rounds_testsupport PUBLIC TEEDESK_GPSBABEL="" TEEDESK_XMLLINT="" TEEDESK_OGRINFO=""
  TEEDESK_ROUNDS_SOURCE_DIR="${tests}/rounds")
target_link_libraries(rounds_testsupport PUBLIC teedesk_rounds teedesk_playdata teedesk_sessions teedesk_testsupport_csv
  GTest::gtest)
teedesk_windows_test(rounds_tests
  SOURCES ${tests}/rounds/RoundReaderTest.cpp ${tests}/rounds/RoundExportTest.cpp ${tests}/rounds/RoundPlotStatsTest.cpp
    ${tests}/rounds/RoundViewerModelTest.cpp
  LIBRARIES rounds_testsupport nlohmann_json::nlohmann_json)
include(${CMAKE_CURRENT_LIST_DIR}/HidTests.cmake)

# The simulated watch and the tests over it (the bus inside the process).
include(${CMAKE_CURRENT_LIST_DIR}/SimTests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/CliTests.cmake)

# The window's Qt tests, which need a display.
include(${CMAKE_CURRENT_LIST_DIR}/AppTests.cmake)
