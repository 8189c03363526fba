#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("usage: olvet [--path <dir>] <command> [<args>...]\n", stderr);
  return 2;
}
