# Tests behind the reliability checks: concurrent calls of every variant (run
# under ThreadSanitizer by scripts/reliability.sh).
add_executable(orvandel_concurrent_tests ${CMAKE_CURRENT_LIST_DIR}/concurrent_variants_test.cpp)
target_link_libraries(orvandel_concurrent_tests PRIVATE
  orvandel_test_support GTest::gtest_main Threads::Threads)
gtest_discover_tests(orvandel_concurrent_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
