// The spinner widget: frames advanced by its own timer messages.
#include "term/spinner.h"

#include <atomic>
#include <utility>

namespace term {

namespace {
// Atomic and shared by every spinner, so each NewSpinner call gets a distinct id even across
// threads; it starts at 1, so those ids are never the default 0.
std::atomic<int> next_spinner_id{1};
}  // namespace

Spinner NewSpinner(std::vector<std::string> frames, std::chrono::milliseconds interval) {
  Spinner s;
  s.frames = std::move(frames);
  s.interval = interval;
  s.id = next_spinner_id.fetch_add(1);
  return s;
}

Cmd SpinnerTick(const Spinner& spinner) {
  return After(spinner.interval, SpinnerTickMsg{spinner.id, spinner.tag});
}

Cmd SpinnerUpdate(Spinner& spinner, const Msg& msg) {
  const SpinnerTickMsg* tick = AsMsg<SpinnerTickMsg>(msg);
  if (tick == nullptr || tick->id != spinner.id || tick->tag != spinner.tag) return Cmd{};
  // Each accepted tick bumps the tag, so any tick still pending with the old tag is dropped and
  // only one chain keeps running.
  ++spinner.tag;
  if (!spinner.frames.empty()) {
    // With no frames, frame stays 0 and SpinnerView shows "(error)".
    spinner.frame = (spinner.frame + 1) % static_cast<int>(spinner.frames.size());
  }
  return SpinnerTick(spinner);
}

std::string SpinnerView(const Spinner& spinner) {
  if (spinner.frame < 0 || spinner.frame >= static_cast<int>(spinner.frames.size())) {
    return "(error)";
  }
  return Render(spinner.style, spinner.frames[static_cast<size_t>(spinner.frame)]);
}

}  // namespace term
