#include <halvora/desktop/run.h>

// The process entry takes no argument into account: everything the shell knows is
// compiled in. (The deep-link service reads addresses of its own scheme that the
// operating system passes; nothing else is read.)
int main() {
  halvora::desktop::run();
  return 0;
}
