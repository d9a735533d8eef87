set(TEST_LIBS college_server_lib)
# One PostgreSQL server for all the cases.
set(TEST_WHOLE_PROGRAM ON)
# The demo walk reads the app's settings and script from the source tree.
set(TEST_DEFINITIONS COLLEGE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
