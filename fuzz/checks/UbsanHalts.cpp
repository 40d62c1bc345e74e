// Overflows a signed int from its argument: built with the fuzz flags it must stop at the report
// (a non-zero status) rather than print it and exit 0.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int value = argc > 1 ? std::atoi(argv[1]) : 0;
    int sum = value + argc;
    std::printf("%d\n", sum);
    return 0;
}
