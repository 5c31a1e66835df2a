#include <cstdio>

int main() {
  std::printf("Brilvane %s\n", BRILVANE_VERSION);
  return 0;
}
