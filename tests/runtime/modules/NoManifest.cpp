// A shared library that is not a code module: it exports no manifest.
extern "C" int korel_test_not_a_module() { return 7; }
