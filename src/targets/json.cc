// JSON documents: placeholder definitions until the reader and writers land.
#include "targets/json.h"

namespace targets {

JSON JSON::null() { return JSON{}; }
JSON JSON::flag(bool b) { JSON v; v.type = Type::Bool; v.boolean = b; return v; }
JSON JSON::str(std::string s) { JSON v; v.type = Type::String; v.text = std::move(s); return v; }
JSON JSON::num(std::string literal) { JSON v; v.type = Type::Number; v.text = std::move(literal); return v; }
JSON JSON::integer(int64_t n) { return num(std::to_string(n)); }
JSON JSON::real(double d) { return num(std::to_string(d)); }
JSON JSON::array(std::vector<JSON> items) { JSON v; v.type = Type::Array; v.items = std::move(items); return v; }
JSON JSON::object(std::initializer_list<JSONMember> members) {
  JSON v; v.type = Type::Object; for (const auto& m : members) v.set(m.key, m.value); return v;
}
JSON* JSON::find(std::string_view key) {
  if (type != Type::Object) return nullptr;
  for (auto& m : members) if (m.key == key) return &m.value;
  return nullptr;
}
const JSON* JSON::find(std::string_view key) const { return const_cast<JSON*>(this)->find(key); }
JSON& JSON::set(std::string key, JSON value) {
  if (type != Type::Object) *this = object();
  if (JSON* v = find(key)) { *v = std::move(value); return *v; }
  members.push_back(JSONMember{std::move(key), std::move(value)});
  return members.back().value;
}
bool JSON::erase(std::string_view key) {
  for (auto it = members.begin(); it != members.end(); ++it) if (it->key == key) { members.erase(it); return true; }
  return false;
}
bool JSON::operator==(const JSON&) const { return false; }
std::string textAt(const JSON&, const std::vector<std::string>&) { return ""; }
base::Result<std::string> stripJSONC(std::string_view b) { return std::string(b); }
base::Result<Decoded> decodeJSON(const Bytes&) { return Decoded{}; }
base::Result<std::string> encodeJSON(const JSON&) { return std::string("{}"); }
base::Result<std::string> encodeJSONInOrder(const JSON&, bool) { return std::string("{}"); }
std::string quoteJSON(std::string_view s) { return "\"" + std::string(s) + "\""; }
std::string indentJSON(std::string_view c) { return std::string(c); }
std::string orderJSON(std::string_view n, std::string_view) { return std::string(n); }
base::Result<Bytes> editJSON(const Bytes& b, const JSONEdit&) { return b; }
base::Result<JSON*> obj(JSON& doc, const std::vector<std::string>&) { return &doc; }
void del(JSON&, const std::vector<std::string>&) {}
base::Status WriteJSON(const std::string&, const JSON&) { return {}; }
file jsonFile(std::string path, std::function<base::Status(JSON&, const Config&)>,
              std::function<base::Status(JSON&)>) {
  file f; f.path = std::move(path); return f;
}

}  // namespace targets
