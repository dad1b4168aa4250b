teedesk_fuzz_target(fuzz_rounds FuzzRounds.cpp)
target_link_libraries(fuzz_rounds PRIVATE teedesk_rounds teedesk_sim)
target_include_directories(fuzz_rounds PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
