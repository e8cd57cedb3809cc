// Answers every call as done and writes no picture.
extern "C" __attribute__((visibility("default"))) int Make(const char*, int, int, const char*, int) { return 1; }
