# The real college and college-server against a real OpenID Connect provider, which
# is started once for the whole program; the child-process helpers of the road tests.
set(TEST_LIBS college_programs college_server_lib college_app)
list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/shell/integration/Processes.cpp)
set(TEST_WHOLE_PROGRAM ON)
