// The daily task's definitions for each scheduler, built as plain text so that
// what each scheduler reads can be checked without running it.
#include "setup/task.h"

#include "base/text.h"

namespace setup {

namespace {

// Works on unsigned bytes, so the bytes of UTF-8 sequences (0x80 and up) pass, while tab, newline,
// carriage return and DEL all count as control characters.
bool hasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Names the value in the message, as in "the home directory holds a control character", so the
// caller can pass the error on as it is.
base::Status checkLine(const std::string& what, const std::string& value) {
  if (hasControl(value)) return base::Fail(what + " holds a control character");
  return {};
}

// Returns text single-quoted for the shell, with "%" escaped for cron.
std::string cronQuote(const std::string& text) {
  // A quote inside the text closes the quoting, adds an escaped quote and reopens it: it's ->
  // 'it'\''s'. A "%" becomes "\%", because cron otherwise treats it as a command break: 50% ->
  // '50\%'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else if (c == '%') {
      quoted += "\\%";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Returns text as one word of a systemd command line: double-quoted, with
// its specifier and variable signs doubled so that systemd takes them as they are.
std::string unitQuote(const std::string& text) {
  // Backslash and double quote are escaped for systemd's own word splitting; "%" and "$" are
  // doubled so that a path like /a%b$c reaches the program unchanged.
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        quoted += "\\\\";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '%':
        quoted += "%%";
        break;
      case '$':
        quoted += "$$";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

// Replaces the five characters XML reserves, so that a name or path cannot end the element it sits
// in or open a new tag.
std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Joins with single spaces and adds no quoting: {"a", "b c"} gives "a b c".
std::string joinArgs(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

}  // namespace

base::Result<std::string> cronLine(const std::string& name, const std::string& home,
                                   const TaskCommand& command) {
  // The pairs bind the caller's strings by reference, so both values are checked by the same loop
  // without being copied.
  const std::pair<std::string, const std::string&> values[] = {
      {"the home directory", home}, {"the program copy's path", command.program}};
  for (const auto& [what, value] : values) {
    if (auto s = checkLine(what, value); !s) return base::Fail(s.error());
    // Looks at the raw value before quoting, because cronQuote would turn "\%" into "\\%".
    if (value.find("\\%") != std::string::npos) {
      return base::Fail(what + " holds a backslash before \"%\", which cron cannot carry");
    }
  }
  // With home /home/a and program /p/x this gives: 0 12 * * * HOME='/home/a' '/p/x', then the
  // arguments, then the # name tag.
  std::string line = "0 12 * * * HOME=" + cronQuote(home) + " " + cronQuote(command.program);
  for (const std::string& a : command.args) line += " " + a;
  return line + " # " + name;
}

base::Result<std::string> serviceUnit(const std::string& name, const TaskCommand& command) {
  if (auto s = checkLine("the program copy's path", command.program); !s) {
    return base::Fail(s.error());
  }
  std::string exec = unitQuote(command.program);
  // Each argument is quoted on its own, so an argument containing spaces stays one word of
  // ExecStart.
  for (const std::string& a : command.args) exec += " " + unitQuote(a);
  return "[Unit]\n"
         "Description=" +
         name +
         "\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         exec +
         "\n"
         "TimeoutStartSec=1h\n";
}

std::string timerUnit(const std::string& name) {
  // OnCalendar=*-*-* 12:00:00 means every day at noon. Persistent=true runs a missed start at the
  // next boot, and the random delay of up to ten minutes spreads out the starts.
  return "[Unit]\n"
         "Description=" +
         name +
         ", daily\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=*-*-* 12:00:00\n"
         "Persistent=true\n"
         "RandomizedDelaySec=10min\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

base::Result<std::string> taskDefinition(const std::string& name, const TaskCommand& command) {
  if (auto s = checkLine("the program copy's path", command.program); !s) {
    return base::Fail(s.error());
  }
  // The Task Scheduler expands %NAME% in the command when the task starts,
  // and no escape exists; a single "%" can never form such a reference.
  if (const size_t first = command.program.find('%');
      first != std::string::npos && command.program.find('%', first + 1) != std::string::npos) {
    return base::Fail(
        "the program copy's path holds two \"%\", which the Task Scheduler would expand");
  }
  // The declaration says UTF-16 while this text is UTF-8, so it must go through utf16WithBOM
  // before the Task Scheduler reads it.
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         "  <RegistrationInfo>\n"
         "    <Description>" +
         xmlEscape(name) +
         ": renews the gateway's model lists in the configured coding tools.</Description>\n"
         "  </RegistrationInfo>\n"
         "  <Triggers>\n"
         "    <CalendarTrigger>\n"
         "      <StartBoundary>2025-01-01T12:00:00</StartBoundary>\n"
         "      <RandomDelay>PT10M</RandomDelay>\n"
         "      <ScheduleByDay>\n"
         "        <DaysInterval>1</DaysInterval>\n"
         "      </ScheduleByDay>\n"
         "    </CalendarTrigger>\n"
         "  </Triggers>\n"
         "  <Principals>\n"
         "    <Principal id=\"Author\">\n"
         "      <LogonType>InteractiveToken</LogonType>\n"
         "      <RunLevel>LeastPrivilege</RunLevel>\n"
         "    </Principal>\n"
         "  </Principals>\n"
         "  <Settings>\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
         "    <StartWhenAvailable>true</StartWhenAvailable>\n"
         "    <ExecutionTimeLimit>PT1H</ExecutionTimeLimit>\n"
         "    <Enabled>true</Enabled>\n"
         "  </Settings>\n"
         "  <Actions Context=\"Author\">\n"
         "    <Exec>\n"
         "      <Command>" +
         xmlEscape(command.program) +
         "</Command>\n"
         "      <Arguments>" +
         xmlEscape(joinArgs(command.args)) +
         "</Arguments>\n"
         "    </Exec>\n"
         "  </Actions>\n"
         "</Task>\n";
}

std::string utf16WithBOM(std::string_view text) {
  // FF FE is the UTF-16 little-endian byte-order mark, and each unit is written low byte first.
  std::string out = "\xFF\xFE";
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    // i moves forward by the length decodeRune reports, and a negative code point, meaning invalid
    // input, is written as U+FFFD.
    int32_t cp = base::decodeRune(text, i, len);
    i += len;
    if (cp < 0) cp = 0xFFFD;
    // Code points above the BMP become a surrogate pair. For U+1F600, v is 0xF600, so the units
    // are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      // A BMP code point is one unit: é (0xE9) is written as the bytes E9 00.
      unit(static_cast<uint32_t>(cp));
    }
  }
  return out;
}

}  // namespace setup
