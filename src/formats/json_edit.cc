// The edit cycle of a JSON file: read, let the caller change the tree, and
// hand back the file's own bytes when nothing changed.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "formats/json.h"
#include "formats/json_internal.h"

namespace formats {

using jsonimpl::sameText;
using jsonimpl::Shadow;

namespace {

// Returns true iff v is equal (as JSON::operator== tells) to the value old of
// the shadow sh.
bool sameAs(const JSON& v, const Shadow& sh, const Shadow::Node& old) {
  if (v.type != old.type) return false;
  switch (v.type) {
    case JSON::Type::Null:
      return true;
    case JSON::Type::Bool:
      return v.boolean == old.boolean;
    case JSON::Type::Number:
      return v.text == sh.text(old);
    case JSON::Type::String:
      return sameText(v.text, sh.text(old));
    case JSON::Type::Array: {
      if (v.items.size() != old.count) return false;
      const Shadow::Node* c = sh.first(old);
      for (const JSON& item : v.items) {
        if (!sameAs(item, sh, *c)) return false;
        c = sh.after(*c);
      }
      return true;
    }
    case JSON::Type::Object: {
      const size_t n = old.count;
      if (v.members.size() != n) return false;
      bool sameOrder = true;
      const Shadow::Node* c = sh.first(old);
      for (size_t i = 0; i < n && sameOrder; ++i, c = sh.after(*c)) {
        sameOrder = v.members[i].key == sh.key(*c);
      }
      if (sameOrder) {
        c = sh.first(old);
        for (const auto& m : v.members) {
          if (!sameAs(m.value, sh, *c)) return false;
          c = sh.after(*c);
        }
        return true;
      }
      std::vector<const JSONMember*> a;
      a.reserve(n);
      for (const auto& m : v.members) a.push_back(&m);
      std::sort(a.begin(), a.end(), [](auto* x, auto* y) { return x->key < y->key; });
      std::vector<const Shadow::Node*> b;
      b.reserve(n);
      for (c = sh.first(old); b.size() < n; c = sh.after(*c)) b.push_back(c);
      std::sort(b.begin(), b.end(), [&](auto* x, auto* y) { return sh.key(*x) < sh.key(*y); });
      for (size_t i = 0; i < n; ++i) {
        if (a[i]->key != sh.key(*b[i]) || !sameAs(a[i]->value, sh, *b[i])) return false;
      }
      return true;
    }
  }
  return false;
}

using Span = Shadow::Span;

// Returns the comments of a stretch of a file the reader accepted, in order.
std::vector<std::string_view> commentsIn(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '"') {
      for (++p; p < text.size() && text[p] != '"'; p += text[p] == '\\' ? 2 : 1) {
      }
    } else if (text.substr(p).starts_with("/*")) {
      const size_t e = std::min(text.find("*/", p + 2), text.size() - 2) + 2;
      out.push_back(text.substr(p, e - p));
      p = e - 1;
    } else if (text.substr(p).starts_with("//")) {
      const size_t e = std::min(text.find_first_of("\r\n", p), text.size());
      out.push_back(text.substr(p, e - p));
      p = e;
    }
  }
  return out;
}

bool blankChar(char c) { return c == ' ' || c == '\t'; }
bool lineBreak(char c) { return c == '\n' || c == '\r'; }

// How a value is written where it goes: over several lines from the
// indentation of its member's line, or on one line with the separators of
// the object or array around it.
struct Look {
  bool oneLine = false;
  std::string indent;
  std::string afterComma = " ", afterColon = " ";
};

struct Splice {
  size_t from, to;
  std::string text;
  size_t order = 0;
};

// Changes a file's bytes into the edited document by replacing only the text
// of the values that changed, the members that went and the members that came:
// comments, layout, escapes and number literals elsewhere stay as they were.
// Where the layout around a change is too irregular to follow, that object or
// array is written anew; where even that cannot be done, the caller rewrites
// the whole file.
class Splicer {
 public:
  // style: members as a file wrote them and the comments that go with
  // members (JSONStyle::written, JSONStyle::commentGoes).
  Splicer(std::string_view src, const Shadow& sh, const jsonimpl::WriteOptions& options,
          const JSONStyle* style = nullptr)
      : src_(src),
        sh_(sh),
        options_(options),
        written_(style ? &style->written : nullptr),
        goes_(style ? &style->commentGoes : nullptr) {
    detectStyle();
  }

  // Returns what follows the member n on its line after its comma, when the
  // member has the line to itself and that holds a comment; "" otherwise.
  std::string lineComment(const Shadow::Node& n) const {
    const Span& s = sh_.span(n);
    size_t to = tailEnd(s);
    if (!ownLine(s.lead) || to == std::string_view::npos) return {};
    if (s.comma != Span::kNone && s.comma >= to) return {};
    const size_t from = s.comma != Span::kNone ? s.comma + 1 : s.end;
    while (to > from && lineBreak(src_[to - 1])) --to;
    const std::string_view text = src_.substr(from, to - from);
    return commentsIn(text).empty() ? std::string() : std::string(text);
  }

  // Returns the new bytes, or nullopt when the change cannot be made in place.
  std::optional<std::string> run(const JSON& doc) {
    const Shadow::Node& root = sh_.root();
    Look look;
    look.indent = indentOf(sh_.span(root).start);
    value(doc, root, look);
    if (failed_) return std::nullopt;
    // Splices at one place keep the order they were made in.
    for (size_t k = 0; k < splices_.size(); ++k) splices_[k].order = k;
    std::sort(splices_.begin(), splices_.end(), [](const Splice& a, const Splice& b) {
      return a.from != b.from ? a.from < b.from : a.to != b.to ? a.to < b.to : a.order < b.order;
    });
    std::string out;
    out.reserve(src_.size() + 256);
    size_t pos = 0;
    for (const Splice& s : splices_) {
      if (s.from < pos) return std::nullopt;
      out.append(src_.substr(pos, s.from - pos));
      out += s.text;
      pos = s.to;
    }
    out.append(src_.substr(pos));
    return out;
  }

 private:
  // The file's line break and indentation unit (two spaces when nothing
  // shows one).
  void detectStyle() {
    const size_t lf = src_.find('\n');
    if (lf != std::string_view::npos && lf > 0 && src_[lf - 1] == '\r') newline_ = "\r\n";
    for (const Shadow::Node& n : sh_.nodes) {
      if ((n.type != JSON::Type::Object && n.type != JSON::Type::Array) || n.count == 0) continue;
      const Span& outer = sh_.span(n);
      const Span& inner = sh_.span(*sh_.first(n));
      if (!ownLine(inner.lead) || lineStart(inner.lead) <= outer.start) continue;
      const std::string_view ci = indentOf(inner.lead), pi = indentOf(outer.lead);
      if (ci.size() > pi.size() && ci.starts_with(pi)) {
        unit_ = ci.substr(pi.size());
        return;
      }
    }
  }

  size_t lineStart(size_t p) const {
    while (p > 0 && !lineBreak(src_[p - 1])) --p;
    return p;
  }
  std::string_view indentOf(size_t p) const {
    const size_t from = lineStart(p);
    size_t e = from;
    while (e < p && blankChar(src_[e])) ++e;
    return src_.substr(from, e - from);
  }
  bool ownLine(size_t p) const { return indentOf(p).size() == p - lineStart(p); }

  // Returns where the line of a value ends, past its comma, comments on the
  // same line and the line break; npos when anything else follows it there.
  size_t tailEnd(const Span& s) const {
    size_t p = s.end;
    const size_t n = src_.size();
    while (p < n) {
      const char c = src_[p];
      if (blankChar(c) || c == ',') {
        ++p;
      } else if (c == '/' && p + 1 < n && src_[p + 1] == '*') {
        const size_t e = src_.find("*/", p + 2);
        if (e == std::string_view::npos) return std::string_view::npos;
        const std::string_view body = src_.substr(p, e - p);
        if (body.find_first_of("\r\n") != std::string_view::npos) return std::string_view::npos;
        p = e + 2;
      } else if (c == '/' && p + 1 < n && src_[p + 1] == '/') {
        while (p < n && !lineBreak(src_[p])) ++p;
      } else if (c == '\r') {
        return p + 1 < n && src_[p + 1] == '\n' ? p + 2 : p + 1;
      } else if (c == '\n') {
        return p + 1;
      } else {
        return std::string_view::npos;
      }
    }
    return std::string_view::npos;
  }

  // Returns true iff the bytes between from and to hold a comment.
  bool hasComment(size_t from, size_t to) const {
    return !commentsIn(src_.substr(from, to - from)).empty();
  }

  bool onlySpace(size_t from, size_t to) const {
    for (size_t p = from; p < to; ++p)
      if (!jsonimpl::isSpace(src_[p])) return false;
    return true;
  }

  // Returns v written the way look says; old (of the same kind) keeps its key order.
  std::string render(const JSON& v, const Shadow::Node* old, const Look& look) {
    jsonimpl::WriteOptions o = options_;
    o.layout = look.oneLine ? jsonimpl::Layout::Compact : jsonimpl::Layout::Indented;
    auto text = jsonimpl::write(v, o, &sh_, old);
    if (!text) {
      failed_ = true;
      return {};
    }
    std::string out;
    out.reserve(text->size() + text->size() / 4);
    const std::string& t = *text;
    for (size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        const size_t from = i;
        for (++i; t[i] != '"'; i += t[i] == '\\' ? 2 : 1) {
        }
        out.append(t, from, i + 1 - from);
      } else if (look.oneLine && c == ',') {
        out += ',';
        out += look.afterComma;
      } else if (look.oneLine && c == ':') {
        out += ':';
        out += look.afterColon;
      } else if (c == '\n') {
        size_t k = i + 1;
        while (k < t.size() && t[k] == ' ') ++k;
        out += newline_;
        out += look.indent;
        for (size_t d = 0; d < (k - i - 1) / 2; ++d) out += unit_;
        i = k - 1;
      } else {
        out += c;
      }
    }
    return out;
  }

  std::string key(std::string_view k) {
    auto text = jsonimpl::write(JSON::str(std::string(k)), {.html = HTMLChars::Escaped});
    return text ? std::move(*text) : std::string();
  }

  void splice(size_t from, size_t to, std::string text) {
    splices_.push_back({from, to, std::move(text), 0});
  }

  void value(const JSON& v, const Shadow::Node& old, const Look& look) {
    if (sameAs(v, sh_, old)) return;
    const Span& s = sh_.span(old);
    if (const MemberText* t = writtenAs(v)) {
      splice(s.start, s.end, t->value);
      return;
    }
    if (v.type == old.type && (v.isObject() || v.isArray())) {
      const size_t mark = splices_.size();
      if (container(v, old, look)) return;
      splices_.resize(mark);
    }
    splice(s.start, s.end, render(v, v.type == old.type ? &old : nullptr, look));
  }

  // One member or item of a container as the diff sees it.
  struct Kid {
    const Shadow::Node* node;
    const JSON* now;  // nullptr: deleted
    // A key the file writes again further on, whose value the tree does not
    // hold: kept as written while the key stays.
    bool shadowed = false;
  };

  // New members or items with their values.
  using Added = std::vector<std::pair<std::string_view, const JSON*>>;
  static constexpr size_t kNoKid = SIZE_MAX;
  // New members that the tree holds between members that stay: they go in
  // right after the kid at index after (kNoKid: before the first kid that
  // stays), in the tree's order.
  struct Run {
    size_t after;
    Added members;
  };

  // Sorts the members of the object v that the file's object (kids) lacks:
  // those after the last member that stays, in ascending byte order, into
  // added; the others, in runs after the member that stays before them.
  // When the tree holds the members that stay in another order than the
  // file, a run whose member before it is the file's last one that stays
  // joins added. A document rebuilt as built (a file of the program's own)
  // takes all its new members last.
  void newMembers(const JSON& v, const std::vector<Kid>& kids, Added& added,
                  std::vector<Run>& runs) {
    std::unordered_map<std::string_view, size_t> kidOf;
    kidOf.reserve(kids.size());
    size_t lastInFile = kNoKid;
    // A key written twice stands where the file writes it first.
    for (size_t j = 0; j < kids.size(); ++j) {
      kidOf.emplace(sh_.key(*kids[j].node), j);
      if (kids[j].now) lastInFile = j;
    }
    size_t lastInTree = kNoKid;
    for (size_t i = 0; i < v.members.size(); ++i)
      if (kidOf.contains(v.members[i].key)) lastInTree = i;
    size_t after = kNoKid;
    std::vector<const JSONMember*> atEnd;
    for (size_t i = 0; i < v.members.size(); ++i) {
      const JSONMember& m = v.members[i];
      if (auto it = kidOf.find(m.key); it != kidOf.end()) {
        after = it->second;
      } else if (options_.order != jsonimpl::KeyOrder::Sorted || lastInTree == kNoKid ||
                 i > lastInTree || after == lastInFile) {
        atEnd.push_back(&m);
      } else {
        if (runs.empty() || runs.back().after != after) runs.push_back({after, {}});
        runs.back().members.emplace_back(m.key, &m.value);
      }
    }
    std::sort(atEnd.begin(), atEnd.end(), [](auto* x, auto* y) { return x->key < y->key; });
    for (const JSONMember* m : atEnd) added.emplace_back(m->key, &m->value);
  }

  // Marks the members of an object whose key a later member has again.
  void markShadowed(std::vector<Kid>& kids) const {
    std::unordered_map<std::string_view, size_t> last;
    last.reserve(kids.size());
    for (size_t j = 0; j < kids.size(); ++j) last.insert_or_assign(sh_.key(*kids[j].node), j);
    for (size_t j = 0; j < kids.size(); ++j) kids[j].shadowed = last[sh_.key(*kids[j].node)] != j;
  }

  bool container(const JSON& v, const Shadow::Node& old, const Look& look) {
    const bool isObject = v.isObject();
    const Span& os = sh_.span(old);
    std::vector<Kid> kids;
    kids.reserve(old.count);
    const Shadow::Node* c = sh_.first(old);
    for (uint32_t i = 0; i < old.count; ++i, c = sh_.after(*c)) {
      kids.push_back({c, isObject             ? v.find(sh_.key(*c))
                         : i < v.items.size() ? &v.items[i]
                                              : nullptr});
    }
    // A key written twice holds the value of its last member.
    if (isObject && sh_.twice && kids.size() > 1) markShadowed(kids);
    // What comes: members new here after the last one that stays, in
    // ascending byte order, and items past the old end; new members that the
    // tree holds before a member that stays go back among them (runs).
    Added added;
    std::vector<Run> runs;
    if (isObject) {
      newMembers(v, kids, added, runs);
    } else {
      for (size_t i = old.count; i < v.items.size(); ++i) added.emplace_back("", &v.items[i]);
    }
    const bool oneLine =
        src_.substr(os.start, os.end - os.start).find_first_of("\r\n") == std::string_view::npos;
    // The separators of a one-line container.
    Look inner;
    inner.oneLine = oneLine || look.oneLine;
    if (oneLine) {
      inner.afterComma = look.oneLine ? look.afterComma : " ";
      inner.afterColon = look.oneLine ? look.afterColon : " ";
      if (isObject && !kids.empty()) {
        const Span& ks = sh_.span(*kids[0].node);
        const std::string_view between = src_.substr(ks.lead, ks.start - ks.lead);
        const std::string_view after = between.substr(between.rfind(':') + 1);
        if (after.find_first_not_of(" \t") == std::string_view::npos) inner.afterColon = after;
        if (kids.size() < 2) inner.afterComma = inner.afterColon.empty() ? "" : " ";
      }
      if (kids.size() >= 2) {
        const Span& a = sh_.span(*kids[0].node);
        const Span& b = sh_.span(*kids[1].node);
        const std::string_view between = src_.substr(a.end, b.lead - a.end);
        const std::string_view after = between.substr(between.find(',') + 1);
        if (after.find_first_not_of(" \t") == std::string_view::npos) inner.afterComma = after;
      }
    }
    for (const Kid& k : kids) {
      if (!k.now || k.shadowed) continue;
      Look kl = inner;
      if (!kl.oneLine) kl.indent = std::string(indentOf(sh_.span(*k.node).lead));
      path_.push_back(isObject ? std::optional(sh_.key(*k.node)) : std::nullopt);
      value(*k.now, *k.node, kl);
      path_.pop_back();
    }
    const bool deletes =
        std::any_of(kids.begin(), kids.end(), [](const Kid& k) { return k.now == nullptr; });
    if (!deletes && added.empty() && runs.empty()) return true;
    const char* empty = isObject ? "{}" : "[]";
    const auto member = [&](const Added& list, size_t i, const Look& l) {
      std::string out;
      const MemberText* t = nullptr;
      if (isObject) {
        out = key(list[i].first);
        out += ':';
        out += l.afterColon;
        path_.emplace_back(list[i].first);
        t = writtenAs(*list[i].second);
        path_.pop_back();
      }
      out += t ? t->value : render(*list[i].second, nullptr, l);
      return out;
    };
    // The comment given for a member written among others on a line, and a
    // line break after it for what follows it there; "" when none is given.
    const auto ending = [&](const Added& list, size_t i, const Look& l) {
      const std::string_view c = isObject ? commentOf(list[i].first) : std::string_view();
      return c.empty() ? std::string() : std::string(c) + newline_ + l.indent;
    };
    // New members on lines of their own, each ending with a line break.
    const auto lines = [&](const Added& list, const std::string& indent, bool trailingComma) {
      Look ml;
      ml.indent = indent;
      if (isObject && !kids.empty()) {
        const Span& ks = sh_.span(*kids[0].node);
        const std::string_view between = src_.substr(ks.lead, ks.start - ks.lead);
        const std::string_view after = between.substr(between.rfind(':') + 1);
        if (after.find_first_not_of(" \t") == std::string_view::npos) ml.afterColon = after;
      }
      std::string text;
      for (size_t i = 0; i < list.size(); ++i) {
        text += indent + member(list, i, ml);
        if (i + 1 < list.size() || trailingComma) text += ',';
        if (isObject) text += commentOf(list[i].first);
        text += newline_;
      }
      return text;
    };
    if (kids.empty()) {
      if (!hasComment(os.start + 1, os.end - 1)) {
        splice(os.start, os.end, render(v, &old, look));
        return true;
      }
      // Only comments inside (and perhaps a comma alone, which goes): the
      // new members go after them.
      for (size_t p = os.start + 1; p + 1 < os.end; ++p) {
        if (src_.substr(p).starts_with("/*")) {
          p = src_.find("*/", p + 2) + 1;
        } else if (src_.substr(p).starts_with("//")) {
          while (p + 1 < os.end && !lineBreak(src_[p + 1])) ++p;
        } else if (src_[p] == ',') {
          splice(p, p + 1, "");
        }
      }
      std::string text = lines(added, look.indent + unit_, false);
      const size_t close = os.end - 1;
      if (ownLine(close)) {
        splice(lineStart(close), lineStart(close), std::move(text));
      } else {
        text.resize(text.size() - newline_.size());
        splice(close, close, newline_ + text + newline_ + look.indent);
      }
      return true;
    }
    const size_t n = kids.size();
    const auto spanOf = [&](size_t j) -> const Span& { return sh_.span(*kids[j].node); };
    // A member on a line of its own: nothing before it on its line, and only
    // its comma and comments after it.
    const auto byLine = [&](size_t j) {
      const Span& ks = spanOf(j);
      const size_t end = tailEnd(ks);
      return ownLine(ks.lead) && end != std::string_view::npos &&
             (ks.comma == Span::kNone || ks.comma < end);
    };
    // The value of member j, whose comments go with it, unless it is an
    // earlier member of a key written twice, which no record brings back.
    const auto valueOf = [&](size_t j) {
      const Span& js = spanOf(j);
      return kids[j].shadowed ? std::vector<std::pair<size_t, size_t>>{}
                              : std::vector<std::pair<size_t, size_t>>{{js.start, js.end}};
    };
    // What follows member j on its line after its comma, when the member
    // has the line to itself and the caller keeps that comment to write it
    // again (JSONStyle::commentGoes): the comment of the member that holds
    // the value, the last of a key written twice.
    const auto goingComment = [&](size_t j) -> std::optional<std::pair<size_t, size_t>> {
      if (!isObject || kids[j].shadowed || !byLine(j) || !commentGoes(sh_.key(*kids[j].node)))
        return std::nullopt;
      const Span& js = spanOf(j);
      size_t b = tailEnd(js);
      while (lineBreak(src_[b - 1])) --b;
      return std::pair{js.comma != Span::kNone ? js.comma + 1 : js.end, b};
    };
    // Member j's lines, the comments on them kept but for those inside its
    // value and after its comma (which go with it: a removal that puts it
    // back writes them again).
    const auto lineOf = [&](size_t j) {
      const Span& js = spanOf(j);
      const size_t a = lineStart(js.lead), b = tailEnd(js);
      std::vector<std::pair<size_t, size_t>> skip = valueOf(j);
      if (const auto c = goingComment(j)) skip.push_back(*c);
      return Splice{a, b, keptComments(a, b, skip, indentOf(js.lead), true), 0};
    };
    // The bytes from a to b, which hold member j (and what separates it
    // from its neighbours), the comments among them kept but those inside
    // its value.
    const auto cutOf = [&](size_t j, size_t a, size_t b) {
      return Splice{a, b, keptComments(a, b, valueOf(j), indentOf(spanOf(j).lead), false), 0};
    };
    // Member j where every member goes: its lines, or the member and its
    // comma.
    const auto everyOne = [&](size_t j) {
      const Span& js = spanOf(j);
      return byLine(j) ? lineOf(j)
                       : cutOf(j, js.lead, js.comma != Span::kNone ? js.comma + 1 : js.end);
    };
    const bool trailing = spanOf(n - 1).comma != Span::kNone;
    size_t q = n;  // the last member that stays
    for (size_t j = 0; j < n; ++j)
      if (kids[j].now) q = j;
    std::vector<Splice> mine;
    if (q == n) {
      // Everything goes; what comes takes the place of the first member
      // that went, below the comments above it.
      if (!added.empty()) {
        for (size_t j = 0; j < n; ++j) mine.push_back(everyOne(j));
        const Span& first = spanOf(0);
        if (byLine(0)) {
          const size_t at = lineStart(first.lead);
          mine.push_back({at, at, lines(added, std::string(indentOf(first.lead)), trailing), 0});
        } else {
          Look l = inner;
          if (!l.oneLine) l.indent = indentOf(first.lead);
          std::string text;
          for (size_t i = 0; i < added.size(); ++i) {
            if (i > 0) text += "," + inner.afterComma;
            text += member(added, i, l) + ending(added, i, l);
          }
          if (trailing) text += ',';
          mine.push_back({first.lead, first.lead, std::move(text), 0});
        }
        return commit(mine);
      }
      // An object emptied again as the file first wrote it, blanks and
      // comments, when it holds the same comments as then.
      if (isObject && isLooseEmptyObject(v.text) &&
          commentsIn(src_.substr(os.start + 1, os.end - os.start - 2)) ==
              commentsIn(std::string_view(v.text).substr(1, v.text.size() - 2))) {
        splice(os.start, os.end, v.text);
        return true;
      }
      if (!hasComment(os.start + 1, os.end - 1)) {
        splice(os.start, os.end, empty);
        return true;
      }
      for (size_t j = 0; j < n; ++j) mine.push_back(everyOne(j));
    } else {
      for (size_t j = 0; j < q; ++j) {
        if (kids[j].now) continue;
        const Span& js = spanOf(j);
        if (byLine(j)) {
          mine.push_back(lineOf(j));
        } else {
          const Span& next = spanOf(j + 1);
          if (!ownLine(next.lead)) {
            mine.push_back(cutOf(j, js.lead, next.lead));
          } else if (j > 0 && kids[j - 1].now) {
            // The last member of its line: the line now ends after the comma before it.
            mine.push_back(cutOf(j, spanOf(j - 1).comma + 1, js.comma + 1));
          } else {
            mine.push_back(cutOf(j, js.lead, lineStart(next.lead)));
          }
        }
      }
      const Span& qs = spanOf(q);
      if (q + 1 < n) {
        bool tailByLine = true;
        for (size_t j = q + 1; j < n; ++j) tailByLine = tailByLine && byLine(j);
        if (tailByLine) {
          for (size_t j = q + 1; j < n; ++j) mine.push_back(lineOf(j));
          // The comma before the members that went, unless they ended with one.
          if (added.empty() && !trailing) mine.push_back({qs.comma, qs.comma + 1, "", 0});
        } else {
          std::vector<std::pair<size_t, size_t>> values;
          for (size_t j = q + 1; j < n; ++j) {
            for (const auto& v : valueOf(j)) values.push_back(v);
          }
          // New members on lines of their own follow the last one that
          // stays, with its comma; otherwise its comma goes too.
          // (Those take the trailing comma of the members that go, if any.)
          const bool onLines = !added.empty() && byLine(q);
          const size_t a = onLines ? tailEnd(qs) : qs.end;
          const size_t b = onLines && trailing ? spanOf(n - 1).comma + 1 : spanOf(n - 1).end;
          // A comment that goes with its member goes here too; the last
          // member's lies past the stretch cut out.
          for (size_t j = q + 1; j < n; ++j) {
            if (const auto c = goingComment(j)) {
              if (c->second <= b) {
                values.push_back(*c);
              } else {
                mine.push_back({c->first, c->second, "", 0});
              }
            }
          }
          mine.push_back({a, b, keptComments(a, b, values, indentOf(qs.lead), false), 0});
        }
      }
      if (!added.empty()) {
        if (byLine(q)) {
          if (qs.comma == Span::kNone) mine.push_back({qs.end, qs.end, ",", 0});
          const size_t at = tailEnd(qs);
          mine.push_back({at, at, lines(added, std::string(indentOf(qs.lead)), trailing), 0});
        } else {
          Look l = inner;
          if (!l.oneLine) l.indent = indentOf(qs.lead);
          std::string text;
          for (size_t i = 0; i < added.size(); ++i)
            text += "," + inner.afterComma + member(added, i, l) + ending(added, i, l);
          mine.push_back({qs.end, qs.end, std::move(text), 0});
        }
      }
      // Each run goes right after the member that stays before it, or before
      // the first one that stays (after the comments above it); a member
      // follows it in either case, so every new member takes a comma.
      for (const Run& r : runs) {
        size_t j = r.after;
        if (j == kNoKid) {
          j = 0;
          while (!kids[j].now) ++j;
        }
        const Span& ks = spanOf(j);
        Look l = inner;
        if (!l.oneLine) l.indent = indentOf(ks.lead);
        std::string text;
        if (r.after != kNoKid && byLine(j)) {
          const size_t at = tailEnd(ks);
          mine.push_back({at, at, lines(r.members, std::string(indentOf(ks.lead)), true), 0});
        } else if (r.after != kNoKid) {
          for (size_t i = 0; i < r.members.size(); ++i)
            text += "," + inner.afterComma + member(r.members, i, l) + ending(r.members, i, l);
          mine.push_back({ks.end, ks.end, std::move(text), 0});
        } else if (!inner.oneLine && ownLine(ks.lead)) {
          const size_t at = lineStart(ks.lead);
          mine.push_back({at, at, lines(r.members, std::string(indentOf(ks.lead)), true), 0});
        } else {
          for (size_t i = 0; i < r.members.size(); ++i) {
            const std::string end = ending(r.members, i, l);
            text += member(r.members, i, l) + "," + (end.empty() ? inner.afterComma : end);
          }
          mine.push_back({ks.lead, ks.lead, std::move(text), 0});
        }
      }
    }
    return commit(mine);
  }

  // Returns what takes the place of the bytes from a to b, which held
  // members that go: the comments among them but those inside the spans of
  // skip, each line comment ending its line; "" when none is left. lines:
  // the bytes are whole lines, so what is kept is too, at indent.
  std::string keptComments(size_t a, size_t b, const std::vector<std::pair<size_t, size_t>>& skip,
                           std::string_view indent, bool lines) const {
    std::string text;
    const std::string_view part = src_.substr(a, b - a);
    bool lineEnds = false;
    for (std::string_view c : commentsIn(part)) {
      const size_t at = a + static_cast<size_t>(c.data() - part.data());
      const bool inside = std::any_of(
          skip.begin(), skip.end(), [&](const auto& s) { return at >= s.first && at < s.second; });
      if (inside) continue;
      if (lineEnds) {
        text += indent;
      } else if (!text.empty()) {
        text += ' ';
      }
      text += c;
      lineEnds = c.starts_with("//");
      if (lineEnds) text += newline_;
    }
    if (text.empty()) return text;
    if (lines) {
      text.insert(0, indent);
      if (!lineEnds) text += newline_;
    } else {
      text += lineEnds ? std::string(indent) : std::string(" ");
    }
    return text;
  }

  // Takes a container's splices when none overlaps another; returns whether
  // it did.
  bool commit(std::vector<Splice>& mine) {
    for (size_t k = 0; k < mine.size(); ++k) mine[k].order = k;
    std::sort(mine.begin(), mine.end(), [](const Splice& a, const Splice& b) {
      return a.from != b.from ? a.from < b.from : a.to != b.to ? a.to < b.to : a.order < b.order;
    });
    for (size_t k = 1; k < mine.size(); ++k)
      if (mine[k].from < mine[k - 1].to) return false;
    for (Splice& m : mine) splices_.push_back(std::move(m));
    return true;
  }

  // Returns the dotted path of the member key of the object being edited
  // (the value being edited with no key), joined as the program names its
  // places: "." between keys, none after an empty first key; nullopt inside
  // an array.
  std::optional<std::string> placeOf(std::optional<std::string_view> key) const {
    std::string place;
    for (const auto& k : path_) {
      if (!k) return std::nullopt;
      if (!place.empty()) place += '.';
      place += *k;
    }
    if (key) {
      if (!place.empty()) place += '.';
      place += *key;
    }
    return place;
  }

  // Returns the member as the file wrote it for the value being edited (the
  // last key of path_), when there is one and it reads as v.
  const MemberText* writtenAs(const JSON& v) const {
    if (written_ == nullptr || written_->empty() || path_.empty()) return nullptr;
    const auto place = placeOf(std::nullopt);
    if (!place) return nullptr;
    const auto it = written_->find(*place);
    if (it == written_->end() || !readsAsValue(it->second.value, v)) return nullptr;
    return &it->second;
  }

  // Returns true iff text is one JSON value, comments around it allowed,
  // that reads as v.
  static bool readsAsValue(const std::string& text, const JSON& v) {
    const std::string member = "{\"v\":" + text + "\n}";
    Shadow sh;
    sh.keepTwice = true;  // the value may write a key twice
    std::string buf;
    auto read = jsonimpl::readDocument(Bytes(member), &sh, buf);
    if (!read || !read->found || read->doc.members.size() != 1 ||
        !jsonimpl::placeSpans(member, sh) || sh.span(sh.root()).end != member.size()) {
      return false;
    }
    return read->doc.members[0].value == v;
  }

  // Returns true iff the comment after the member key of the object being
  // edited goes with it (JSONStyle::commentGoes).
  bool commentGoes(std::string_view key) const {
    if (goes_ == nullptr || goes_->empty()) return false;
    const auto place = placeOf(key);
    return place && goes_->contains(*place);
  }

  // Returns the comment given for the member key of the object being
  // edited, when it is one: blanks and whole comments on one line.
  std::string_view commentOf(std::string_view key) const {
    if (written_ == nullptr || written_->empty()) return {};
    const auto place = placeOf(key);
    if (!place) return {};
    const auto it = written_->find(*place);
    if (it == written_->end()) return {};
    const std::string_view text = it->second.comment;
    if (text.find_first_of("\r\n") != std::string_view::npos || commentsIn(text).empty()) return {};
    for (size_t p = 0; p < text.size();) {
      if (blankChar(text[p])) {
        ++p;
      } else if (text.substr(p).starts_with("/*") &&
                 text.find("*/", p + 2) != std::string_view::npos) {
        p = text.find("*/", p + 2) + 2;
      } else if (text.substr(p).starts_with("//")) {
        p = text.size();
      } else {
        return {};
      }
    }
    return text;
  }

  std::string_view src_;
  const Shadow& sh_;
  jsonimpl::WriteOptions options_;
  const std::map<std::string, MemberText>* written_;
  const std::set<std::string>* goes_;
  // The keys of the object being edited (nullopt: an array item).
  std::vector<std::optional<std::string_view>> path_;
  std::string newline_ = "\n";
  std::string unit_ = "  ";
  std::vector<Splice> splices_;
  bool failed_ = false;
};

// Returns the file's bytes with only the edit's changes made in them, or
// nullopt when that cannot be done faithfully (the caller then rewrites the
// file). The result is read back and must hold exactly the edited document.
std::optional<std::string> editInPlace(std::string_view bytes, Shadow& sh, bool placed,
                                       const JSON& doc, const jsonimpl::WriteOptions& options,
                                       const JSONStyle& style) {
  if (!placed && !jsonimpl::placeSpans(bytes, sh)) return std::nullopt;
  auto out = Splicer(bytes, sh, options, &style).run(doc);
  if (!out) return std::nullopt;
  if (jsonimpl::readsAs(*out, doc) == true) return out;
  // The quick check meets a key written twice (in the file, or in a value
  // put back as written) with its first value: only reading the tree tells.
  std::string buf;
  auto back = jsonimpl::readDocument(Bytes(*out), nullptr, buf);
  if (!back || !back->found || !(back->doc == doc)) return std::nullopt;
  return out;
}

// Gives each empty object of v (read as the shadow's node n) that src writes
// with blanks between its braces that text.
void keepLooseObjects(std::string_view src, const Shadow& sh, const Shadow::Node& n, JSON& v) {
  if (v.type != n.type) return;
  const Shadow::Node* c = sh.first(n);
  if (v.isObject()) {
    if (n.count == 0) {
      const Span& s = sh.span(n);
      const std::string_view text = src.substr(s.start, s.end - s.start);
      if (isLooseEmptyObject(text)) v.text = text;
      return;
    }
    if (v.members.size() == n.count) {
      for (JSONMember& m : v.members) {
        keepLooseObjects(src, sh, *c, m.value);
        c = sh.after(*c);
      }
      return;
    }
    // A key written twice (a record that keeps every member): its value is
    // the last member's.
    std::unordered_map<std::string_view, const Shadow::Node*> last;
    for (uint32_t k = 0; k < n.count; ++k, c = sh.after(*c)) last.insert_or_assign(sh.key(*c), c);
    for (JSONMember& m : v.members) {
      if (const auto it = last.find(m.key); it != last.end()) {
        keepLooseObjects(src, sh, *it->second, m.value);
      }
    }
  } else if (v.isArray() && v.items.size() == n.count) {
    for (JSON& item : v.items) {
      keepLooseObjects(src, sh, *c, item);
      c = sh.after(*c);
    }
  }
}

// Keeps the text of the file's empty objects written with blanks inside in
// doc (see JSON::text); returns whether sh's spans were placed on the way.
bool keepLooseObjects(std::string_view src, Shadow& sh, JSON& doc) {
  const bool any = std::any_of(sh.nodes.begin(), sh.nodes.end(), [](const Shadow::Node& n) {
    return n.type == JSON::Type::Object && n.count == 0;
  });
  if (!any || !jsonimpl::placeSpans(src, sh)) return false;
  keepLooseObjects(src, sh, sh.root(), doc);
  return true;
}

}  // namespace

base::Result<Bytes> editJSON(const Bytes& bytes, const JSONEdit& edit, const JSONStyle& style) {
  Shadow before;
  std::string keep;
  auto decoded = jsonimpl::readDocument(bytes, &before, keep);
  if (!decoded) return base::Fail(decoded.error());
  // A file that writes a key twice is edited with a record of every member
  // it writes, the earlier ones of such a key kept as they are.
  Shadow all;
  all.keepTwice = true;
  std::string allBuf;
  Shadow& sh = before.twice && jsonimpl::readDocument(bytes, &all, allBuf) ? all : before;
  const bool placed = decoded->found && keepLooseObjects(*bytes, sh, decoded->doc);
  if (auto st = edit(decoded->doc); !st) return base::Fail(st.error());
  const Shadow::Node* old = decoded->found ? &before.root() : nullptr;
  // Comparing the trees is comparing their sorted compact texts, without
  // writing either.
  if (old ? sameAs(decoded->doc, before, *old) : decoded->doc == JSON::object()) return bytes;
  const jsonimpl::WriteOptions options{
      .layout = jsonimpl::Layout::Indented,
      .order = style.newMembers == NewMembers::Sorted ? jsonimpl::KeyOrder::Sorted
                                                      : jsonimpl::KeyOrder::AsHeld,
      .html = style.html,
  };
  // Re-indenting rarely grows a file by half; growing the buffer as we go
  // would copy it several times.
  if (old && style.changed == ChangedFile::Changes) {
    if (auto text = editInPlace(*bytes, sh, placed, decoded->doc, options, style))
      return Bytes(std::move(*text));
  }
  const size_t reserve = bytes ? bytes->size() + bytes->size() / 2 + 64 : 0;
  auto text = jsonimpl::write(decoded->doc, options, &before, old, reserve);
  if (!text) return base::Fail(text.error());
  text->push_back('\n');
  return Bytes(std::move(*text));
}

std::vector<std::optional<MemberText>> memberTexts(
    const Bytes& bytes, const std::vector<std::vector<std::string>>& paths) {
  std::vector<std::optional<MemberText>> out(paths.size());
  const bool any =
      std::any_of(paths.begin(), paths.end(), [](const auto& p) { return !p.empty(); });
  if (!bytes || !any) return out;
  Shadow sh;
  sh.keepTwice = true;
  std::string buf;
  auto read = jsonimpl::readDocument(bytes, &sh, buf);
  if (!read || !read->found || !jsonimpl::placeSpans(*bytes, sh)) return out;
  const Splicer splicer(*bytes, sh, {});
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty()) continue;
    const Shadow::Node* n = &sh.root();
    for (const std::string& key : paths[i]) {
      if (n == nullptr || n->type != JSON::Type::Object) {
        n = nullptr;
        break;
      }
      // A key written twice holds the value of its last member.
      const Shadow::Node* c = sh.first(*n);
      const Shadow::Node* hit = nullptr;
      for (uint32_t k = 0; k < n->count; ++k, c = sh.after(*c)) {
        if (sh.key(*c) == key) hit = c;
      }
      n = hit;
    }
    if (n == nullptr) continue;
    const Span& s = sh.span(*n);
    out[i] =
        MemberText{std::string(bytes->substr(s.start, s.end - s.start)), splicer.lineComment(*n)};
  }
  return out;
}

}  // namespace formats
