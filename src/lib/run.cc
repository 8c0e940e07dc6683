/*
 * Registers the services and the start-up hook on a builder, builds the application with the shell
 * configuration, then runs it and ends the process with the status it returns.
 */
#include <halvora/desktop/run.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <halvora/base/diagnostics.h>
#include <halvora/config/shell_config.h>
#include <halvora/desktop/startup.h>
#include <halvora/window_shell/window_shell.h>

namespace halvora::desktop {

void run(std::span<char* const> arguments) {
  std::unique_ptr<shell::Builder> builder = shell::create_default_builder();
  // Services are set up, and their page scripts placed, in this order.
  builder->add_service(shell::create_shell_open_service())
      .add_service(shell::create_opener_service())
      .add_service(shell::create_deep_link_service())
      .on_startup(startup_hook);

  config::ShellConfig config = config::build_shell_config_on_thread();

  auto app = builder->build(std::move(config));
  // Without an application there is nothing to run, so the error ends the process here.
  if (!app) fatal("Uygulama calistirilirken bir hata olustu: " + app.error().message);

  const std::vector<std::string> command_line(arguments.begin(), arguments.end());
  const int status = (*app)->run(command_line, [](shell::App&, shell::RunEvent) {});
  // Keeps the promise of [[noreturn]]. std::exit does not unwind the stack, so the builder and the
  // application held above are not destroyed.
  std::exit(status);
}

}  // namespace halvora::desktop
