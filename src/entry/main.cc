#include <halvora/desktop/run.h>

#include <span>

// Everything the shell knows is compiled in: no option of its own is read. The command
// line is handed on only for the deep-link service, which takes the addresses of its own
// scheme that the operating system passes.
int main(int argc, char** argv) {
  halvora::desktop::run(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  return 0;
}
