# Tests of the threaded library (liborvandel_parallel) against the
# one-thread drivers.
if(TARGET orvandel_parallel)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(orvandel_parallel_test ${CMAKE_CURRENT_LIST_DIR}/parallel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_block_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_count_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_plan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_condensed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_method_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_neighbours_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_rounded_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parallel_sweep_test.cpp)
  target_link_libraries(orvandel_parallel_test PRIVATE
    orvandel_parallel orvandel_internal orvandel_test_support GTest::gtest_main)
  gtest_discover_tests(orvandel_parallel_test)

  add_executable(orvandel_parallel_shortcut_test
    ${CMAKE_CURRENT_LIST_DIR}/parallel_shortcut_test.cpp)
  target_include_directories(orvandel_parallel_shortcut_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(orvandel_parallel_shortcut_test PRIVATE
    orvandel_parallel orvandel_internal GTest::gtest_main Threads::Threads)
  gtest_discover_tests(orvandel_parallel_shortcut_test)

  add_test(NAME parallel_exported_symbols
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:orvandel_parallel>
                   -DEXPECTED=orvandel_compute,orvandel_count_degenerate,orvandel_gdm_block,orvandel_gdm_condensed,orvandel_gdm_method,orvandel_gdm_rounded_block,orvandel_gdm_rounded_condensed,orvandel_gdm_rounded_rows,orvandel_gdm_rounded_threaded,orvandel_gdm_rows,orvandel_gdm_self_sums,orvandel_gdm_threaded,orvandel_kernel_set,orvandel_mismatch_block,orvandel_mismatch_condensed,orvandel_mismatch_condensed_rows,orvandel_mismatch_rows,orvandel_mismatch_threaded,orvandel_plan_block,orvandel_plan_condensed_rows,orvandel_plan_info,orvandel_plan_neighbors,orvandel_plan_prepare,orvandel_plan_size,orvandel_plan_sweep,orvandel_rounded_plan_prepare,orvandel_rounded_plan_size,orvandel_team_size
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
endif()

