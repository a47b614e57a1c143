/* A library under the vector-page library's file name that lacks its factories. */
int corvelTestSomethingElse(void) { return 1; }
