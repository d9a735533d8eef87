# The sign-in against a real provider, started once for the whole program.
set(TEST_LIBS college_oauth)
set(TEST_WHOLE_PROGRAM ON)
