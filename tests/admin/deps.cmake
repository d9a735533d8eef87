set(TEST_LIBS college_server_lib)
# One PostgreSQL server for all the cases.
set(TEST_WHOLE_PROGRAM ON)
