// The program's entry: the checks that refuse contradictory command lines, the
// settling of the API base and keys, and the hand-over to exactly one mode.
#include "cli/entry.h"

#include <iostream>
#include <map>
#include <utility>

#include "base/settings.h"
#include "base/text.h"
#include "cli/flags.h"
#include "cli/hyperlinks.h"
#include "cli/modes.h"
#include "platform/console.h"
#include "platform/env.h"
#include "setup/base_url.h"
#include "setup/config.h"
#include "setup/detect.h"
#include "setup/mask.h"
#include "setup/schedule.h"
#include "setup/state.h"
#include "targets/registry.h"

namespace cli {

namespace {

// Returns the error of the first check the parsed flags fail, if any.
std::optional<base::Error> conflict(const Options& o) {
  if (o.scheduledUpdate && !o.update) return base::New("--scheduled-update needs --update");
  if ((o.update && o.remove) || (o.list && (o.update || o.remove))) {
    return base::New("choose one of --list, --remove, or --update");
  }
  // The wizard shows its changes before it writes; --list writes nothing.
  if (o.dryRun && o.list) return base::New("choose one of --list or --dry-run");
  if (o.dryRun && !o.yes && !o.update) return base::New("--dry-run needs --yes or --update");
  return std::nullopt;
}

// --base wins, then --dev, then HARROWIND_BASE, then the production endpoint.
std::string rawBase(const Options& o) {
  if (!o.base.empty()) return o.base;
  if (o.dev) return base::kDevelopmentBase;
  std::string env = base::trimSpace(platform::Getenv("HARROWIND_BASE").value_or(""));
  if (!env.empty()) return env;
  return base::kProductionBase;
}

std::string flagOrEnv(const std::string& flag, const char* variable) {
  if (!flag.empty()) return base::trimSpace(flag);
  return base::trimSpace(platform::Getenv(variable).value_or(""));
}

void printList(const std::vector<setup::Selection>& tools, std::ostream& out) {
  if (tools.empty()) out << "No supported tools are registered in this build.\n";
  for (const setup::Selection& t : tools) {
    std::string status = t.found ? "detected" : "(not found)";
    if (!t.detail.empty() && t.detail != status) {
      status += " (" + setup::safeLine(t.detail) + ")";
    }
    out << t.row.id << '\t' << t.row.name << '\t' << status << '\n';
  }
  // The daily task runs unseen; its last result is shown here.
  if (auto path = setup::statePath()) {
    const std::string dir = platform::DirName(*path);
    if (auto last = setup::lastScheduledRun(dir)) {
      out << "Last scheduled model refresh: " << last->when << ", "
          << (last->failed ? "failed" : "succeeded") << " (see "
          << setup::safeLine(setup::scheduledLogPath(dir)) << ").\n";
    }
  }
}

// Runs the one mode that the settled flags and keys ask for.
base::Status dispatch(const Options& o, const std::string& key, const std::string& webKey,
                      const std::vector<targets::ToolSpec>& entries, std::ostream& out,
                      std::ostream& err) {
  base::Result<std::string> apiBase = setup::cleanBase(rawBase(o));
  if (!apiBase) return base::Fail(apiBase.error());
  std::vector<setup::Selection> tools = setup::detectTargets(entries);

  if (o.list) {
    printList(tools, out);
    return {};
  }
  // Every other mode writes; a missing or relative location would aim that at
  // the current directory.
  if (auto ok = setup::checkLocations(); !ok) return ok;
  if (auto ok = setup::checkUser(); !ok) return ok;
  if (o.update) {
    // The refresh takes each tool's base from the setup state, so it refuses
    // anything that would suggest another one.
    if (!o.tools.empty() || o.dev || !o.base.empty()) {
      return base::Fail("--update uses the tool IDs and API endpoints recorded by setup");
    }
    return refresh(tools, key, o.scheduledUpdate, out, o.dryRun);
  }
  if (o.yes) {
    if (o.tools.empty()) return base::Fail("--yes requires --tools <ids|detected>");
    if (!o.remove && key.empty()) return base::Fail("--yes requires --key or HARROWIND_KEY");
  }
  base::Result<std::vector<setup::Selection>> selected = setup::selectTools(tools, o.tools);
  if (!selected) {
    // The tool list is the user's own text and may hold a pasted key.
    base::Error e = selected.error();
    e.message = setup::maskSecrets(e.message);
    return base::Fail(std::move(e));
  }
  if (o.yes) {
    const targets::Mode mode = o.remove ? targets::Mode::Remove : targets::Mode::Install;
    return runBatch(*selected, *apiBase, key, webKey, mode, out, err, o.dryRun);
  }

  if (!platform::StdioIsConsole()) {
    std::string message =
        "interactive setup needs a terminal; use --yes --tools <ids|detected> or --list";
    // Git Bash's mintty looks like a terminal but gives Windows programs a
    // pipe: say where the wizard does run.
    if (platform::StdioIsMsysPty()) {
      message +=
          " (Git Bash's window is not a console: run it in Windows Terminal, or as "
          "winpty harrowind-setup)";
    }
    return base::Fail(std::move(message));
  }
  wizard::WizardOpts w;
  w.base = *apiBase;
  w.key = key;
  w.webKey = webKey;
  w.preselect = o.preselectDetected;
  w.remove = o.remove;
  for (const setup::Selection& t : *selected) w.initial[t.row.id] = true;
  w.hyperlinks = supportsHyperlinks();
  return runWizard(tools, w, err);
}

}  // namespace

base::Status runWith(const std::vector<std::string>& args,
                     const std::vector<targets::ToolSpec>& entries, std::ostream& out,
                     std::ostream& err) {
  base::Result<Options> parsed = parseFlags(args, err);
  if (!parsed) {
    if (base::Is(parsed.error(), ErrHelp)) return {};
    return base::Fail(parsed.error());
  }
  const Options& o = *parsed;
  if (!o.args.empty()) return base::Fail("unexpected positional arguments; see --help");
  if (o.version) {
    out << "harrowind-setup " << base::kVersion << '\n';
    return {};
  }
  if (auto e = conflict(o)) return base::Fail(*e);

  // Whatever a mode reports on failure, neither key is ever part of the line.
  const setup::Secrets keys{flagOrEnv(o.key, "HARROWIND_KEY"),
                            flagOrEnv(o.webKey, "HARROWIND_WEB_KEY")};
  base::Status result = dispatch(o, keys.models, keys.web, entries, out, err);
  if (!result) return base::Fail(setup::safeError(result.error(), keys));
  return result;
}

base::Status run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runWith(args, targets::All(), out, err);
}

int exitStatus(const base::Status& result, std::ostream& err) {
  if (result) return 0;
  if (base::Is(result.error(), ErrInterrupted)) return 130;
  err << "harrowind-setup: " << result.error().Message() << '\n';
  return 1;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  base::Status result = run(args, std::cout, std::cerr);
  std::cout.flush();
  return exitStatus(result, std::cerr);
}

}  // namespace cli
