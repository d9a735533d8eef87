set(TEST_LIBS college_programs)
