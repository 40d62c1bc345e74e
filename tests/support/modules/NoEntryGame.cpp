// A game module for the binding tests that exports something, but not GetGameAPI.
extern "C" __attribute__((visibility("default"))) int GetGameInterface() { return 37; }
