#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("usage: morvex [--json] <command> [<args>...]\n", stderr);
  return 2;
}
