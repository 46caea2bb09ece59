// The application: a diagnostic logger, the services the commands share, the window host
// with the command dispatcher as its only handler, the main window, and the event loop
// until the last window closes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/app_identity.h"
#include "app/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "bridge/worker_pool.h"
#include "config/language.h"
#include "base/diagnostic_logger.h"
#include "host/window_host.h"
#include "host/window_icon.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_settings.h"

namespace {

using namespace std::chrono_literals;

// The interface language the user chose last, "en" when none can be read.
std::string stored_language() {
  auto file = quarn::language_file_path();
  if (!file) return "en";
  auto language = quarn::load_language(*file);
  return language ? *language : "en";
}

quarn::host::HostConfig application_config(bool automation) {
  quarn::host::HostConfig config;
  config.product_name = quarn::kProductName;
  config.version = quarn::kAppVersion;
  config.identifier = quarn::kAppIdentifier;

  quarn::host::WindowDescription main_window;
  main_window.label = quarn::events::kMainWindow;
  main_window.url = "/";
  main_window.title = "Quarn";
  main_window.width = 800;
  main_window.height = 600;
  main_window.min_width = 800;
  main_window.min_height = 600;
  config.windows.push_back(main_window);

  config.assets = quarn::host::embedded_assets();
  config.icon = quarn::host::window_icon();
  if (auto data_root = quarn::platform::user_data_root()) config.storage_directory = *data_root / quarn::kAppIdentifier;
#ifdef QUARN_DEV_SERVER
  config.dev_server = true;
#endif
  config.automation = automation;
  config.language = stored_language();
  return config;
}

// Waits for the commands still running once the windows are gone. A tool started after
// the first end_all_children() (a run still in its start delay) is ended on the next
// round; a command that never ends cannot keep a windowless process alive.
void finish_background_work(quarn::WorkerPool& pool) {
  auto idle = std::make_shared<std::promise<void>>();
  std::future<void> done = idle->get_future();
  std::thread waiter([&pool, idle] {
    pool.wait_idle();
    idle->set_value();
  });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (done.wait_for(100ms) != std::future_status::ready) {
    quarn::platform::end_all_children();
    if (std::chrono::steady_clock::now() > deadline) {
      quarn::log(quarn::LogLevel::Warn, "app", "commands still running at exit are abandoned");
      std::fflush(nullptr);
      std::_Exit(0);
    }
  }
  waiter.join();
}

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  quarn::platform::apply_process_settings();
  bool automation = false;
#ifdef QUARN_AUTOMATION_SUPPORT
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") automation = true;
  }
#endif

  quarn::install_logger();
  quarn::WorkerPool pool;
  quarn::Dispatcher dispatcher(pool);
  quarn::ApplicationServices services(dispatcher.application_emitter());
  quarn::register_all_commands(dispatcher, services);

  quarn::Status ran;
  {
    quarn::host::WindowHost host(application_config(automation), dispatcher);
    ran = host.run();
  }
  quarn::platform::end_all_children();
  if (!ran) {
    std::fprintf(stderr, "fatal: the window host cannot start: %s\n", ran.error().c_str());
    std::fflush(stderr);
    finish_background_work(pool);
    return 1;
  }
  finish_background_work(pool);
  quarn::log(quarn::LogLevel::Info, "app", "last window closed, exiting");
  return 0;
}
