#pragma once
// The plug-in services of the GTK backend.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include <halvora/window_shell/window_shell.h>

namespace halvora::shell::gtk {

class NamedService final : public Service {
 public:
  explicit NamedService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

// Opens addresses with GIO's default handlers and reveals files through the desktop's
// file manager (org.freedesktop.FileManager1), falling back to opening the folder.
// Revealing never blocks the main thread: the bus, the file manager's answer (up to 5 s)
// and the folder's handler are all waited for asynchronously.
class GioOpener final : public ExternalOpener {
 public:
  Result<> open_url(std::string_view address) override;
  using ExternalOpener::reveal_item;
  Result<> reveal_item(const std::filesystem::path& file, Completion on_done) override;
};

// Deep links: addresses of the shell's own schemes handed over by the system, either as
// the arguments the process started with or forwarded by a later launch.
class GioDeepLinks final : public DeepLinks {
 public:
  explicit GioDeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  void listen(DeepLinkListener listener) override { listener_ = std::move(listener); }
  Result<std::optional<std::vector<url::Url>>> get_current() override { return latest_; }

  // True when `address` is of one of the configured schemes (case-insensitive).
  bool is_deep_link(std::string_view address) const;
  // Records a delivery; returns the listener to call with it (empty before listen()).
  const DeepLinkListener& deliver(std::vector<url::Url> urls);
  const std::vector<url::Url>& latest() const { return *latest_; }

 private:
  std::vector<std::string> schemes_;
  DeepLinkListener listener_;
  std::optional<std::vector<url::Url>> latest_;
};

}  // namespace halvora::shell::gtk
