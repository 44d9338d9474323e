// Preloaded into a program under the leak checker: dlclose does nothing, so
// the libraries the program unloads (the graphics drivers among them) stay
// mapped until it ends. The checker can then name their frames in its
// report, and suppressions written for those libraries match.

extern "C" int dlclose(void*) { return 0; }
