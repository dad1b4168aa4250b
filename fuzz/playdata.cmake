teedesk_fuzz_target(fuzz_session FuzzSession.cpp)
target_link_libraries(fuzz_session PRIVATE teedesk_playdata teedesk_sim)
# The tests' memory output, a header of its own: the test library itself needs GoogleTest.
target_include_directories(fuzz_session PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
