// The program loop: one thread reads input, fires timers and delivers
// messages to update; background work runs on threads of its own and hands
// its results over through a locked queue.
#include "term/loop.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/terminal.h"
#include "term/keys.h"
#include "term/screen.h"

namespace term {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  Clock::time_point due;
  long seq;  // keeps timers due at the same moment in start order
  Msg msg;
};

// Messages posted by background work, taken by the loop's thread.
struct Mailbox {
  std::mutex mu;
  std::deque<Msg> msgs;
};

struct Loop {
  const Program& program;
  const LoopOptions& options;
  Mailbox mailbox;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;
  std::vector<Timer> timers;
  long timerSeq = 0;
  bool quit = false;
  bool interrupted = false;
  bool repaint = false;  // the next drawing rewrites the whole screen

  void Exec(Cmd cmd) {
    switch (cmd.kind) {
      case Cmd::Kind::None:
        return;
      case Cmd::Kind::Quit:
        quit = true;
        return;
      case Cmd::Kind::Interrupt:
        quit = true;
        interrupted = true;
        return;
      case Cmd::Kind::Repaint:
        repaint = true;
        return;
      case Cmd::Kind::After:
        timers.push_back(Timer{Clock::now() + cmd.delay, timerSeq++, std::move(cmd.msg)});
        return;
      case Cmd::Kind::Run: {
        Mailbox* box = &mailbox;
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([box, done, work = std::move(cmd.work)] {
          Msg result = work();
          if (result.has_value()) {
            std::lock_guard<std::mutex> lock(box->mu);
            box->msgs.push_back(std::move(result));
          }
          done->store(true);
          platform::TerminalWake();
        });
        workers.push_back(Worker{std::move(t), std::move(done)});
        return;
      }
      case Cmd::Kind::Batch:
        for (Cmd& c : cmd.cmds) Exec(std::move(c));
        return;
    }
  }

  void Deliver(const Msg& msg) {
    if (quit || !program.update) return;
    Exec(program.update(msg));
  }

  // Returns the milliseconds until the earliest timer, or -1 with none.
  int TimerWait() const {
    if (timers.empty()) return -1;
    auto due = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
                 return a.due < b.due || (a.due == b.due && a.seq < b.seq);
               })->due;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (left < 0) return 0;
    return static_cast<int>(left) + 1;
  }

  void FireTimers() {
    Clock::time_point now = Clock::now();
    std::vector<Timer> due;
    std::vector<Timer> rest;
    for (Timer& t : timers) (t.due <= now ? due : rest).push_back(std::move(t));
    timers = std::move(rest);
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
      return a.due < b.due || (a.due == b.due && a.seq < b.seq);
    });
    for (const Timer& t : due) Deliver(t.msg);
  }

  void DrainMailbox() {
    std::deque<Msg> msgs;
    {
      std::lock_guard<std::mutex> lock(mailbox.mu);
      msgs.swap(mailbox.msgs);
    }
    for (const Msg& m : msgs) Deliver(m);
  }

  // Joins the workers that have finished, so threads do not pile up.
  void ReapWorkers() {
    std::erase_if(workers, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }

  void JoinWorkers() {
    for (Worker& w : workers) {
      if (w.thread.joinable()) w.thread.join();
    }
    workers.clear();
  }
};

std::string EnterSequence(const LoopOptions& o) {
  std::string s;
  if (o.altScreen) s += "\x1b[?1049h";
  if (o.hideCursor) s += "\x1b[?25l";
  s += "\x1b[?7l";  // no autowrap: a full last row must not scroll the screen
  if (o.mouse == MouseMode::CellMotion) s += "\x1b[?1002h\x1b[?1006h";
  if (o.mouse == MouseMode::AllMotion) s += "\x1b[?1003h\x1b[?1006h";
  if (o.bracketedPaste) s += "\x1b[?2004h";
  s += "\x1b[0m\x1b[2J\x1b[H";
  return s;
}

std::string LeaveSequence(const LoopOptions& o) {
  std::string s = "\x1b[0m";
  if (o.bracketedPaste) s += "\x1b[?2004l";
  if (o.mouse != MouseMode::Off) s += "\x1b[?1006l\x1b[?1003l\x1b[?1002l";
  s += "\x1b[?7h\x1b[?25h";
  if (o.altScreen) {
    // Clear first: some terminals carry rows of the alternate screen over to
    // the main one when the window was resized meanwhile.
    s += "\x1b[2J\x1b[H\x1b[?1049l";
  } else {
    s += "\r\n";
  }
  return s;
}

// Restores the terminal on every way out of RunLoop, after the workers.
struct TerminalGuard {
  Loop& loop;
  ~TerminalGuard() {
    if (loop.options.onEnd) loop.options.onEnd();
    loop.JoinWorkers();
    platform::TerminalStop();
  }
};

}  // namespace

base::Status RunLoop(const Program& program, const LoopOptions& options) {
  base::Result<platform::TermSize> size = platform::TerminalSize();
  if (!size) return base::Fail(size.error());
  if (base::Status st = platform::TerminalStart(EnterSequence(options), LeaveSequence(options));
      !st) {
    return st;
  }
  Loop loop{program, options, {}, {}, {}, 0, false, false, false};
  TerminalGuard guard{loop};
  // Read again now that SIGWINCH is watched, so no change goes unseen.
  if (base::Result<platform::TermSize> now = platform::TerminalSize(); now) size = now;
  Screen screen;
  std::string pending;    // input bytes that do not make a whole event yet
  bool flushing = false;  // pending bytes wait for flush_at
  Clock::time_point flush_at{};

  auto draw = [&]() -> base::Status {
    if (!program.view) return {};
    if (loop.repaint) Invalidate(screen);
    loop.repaint = false;
    std::string out = Redraw(screen, program.view(), size->width, size->height);
    if (out.empty()) return {};
    return platform::TerminalWrite(out);
  };

  if (program.init) loop.Exec(program.init());
  loop.Deliver(WindowSizeMsg{size->width, size->height});
  if (base::Status st = draw(); !st) return st;

  while (!loop.quit) {
    int wait = loop.TimerWait();
    if (flushing) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(flush_at - Clock::now()).count();
      int esc_wait = left < 0 ? 0 : static_cast<int>(left) + 1;
      if (wait < 0 || esc_wait < wait) wait = esc_wait;
    }
    base::Result<platform::InputEvent> ev = platform::WaitInput(wait);
    if (!ev) return base::Fail(ev.error());
    if (ev->closed) return base::Fail("terminal input was closed");

    if (ev->resized) {
      if (base::Result<platform::TermSize> now = platform::TerminalSize(); now) {
        if (now->width != size->width || now->height != size->height) {
          size = now;
          loop.Deliver(WindowSizeMsg{size->width, size->height});
        }
      }
    }
    if (!ev->bytes.empty() || flushing) {
      pending += ev->bytes;
      bool flush = flushing && Clock::now() >= flush_at;
      Decoded d = DecodeInput(pending, flush);
      pending.erase(0, d.used);
      for (const Msg& m : d.msgs) loop.Deliver(m);
      if (pending.empty()) {
        flushing = false;
      } else if (!flushing || d.used > 0) {
        // A paste may come in several reads; give it longer than a key.
        auto grace =
            pending.starts_with("\x1b[200~") ? options.escTimeout * 10 : options.escTimeout;
        flush_at = Clock::now() + grace;
        flushing = true;
      }
    }
    loop.DrainMailbox();
    loop.ReapWorkers();
    loop.FireTimers();
    if (base::Status st = draw(); !st) return st;
  }
  if (loop.interrupted) return base::Fail(base::FromSentinel(ErrInterrupted));
  return {};
}

}  // namespace term
