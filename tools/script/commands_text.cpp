// The text lookup in scenario scripts:
//   expect app.language == "EN"         the current language code
//   expect text:"voirCatalogue" == "…"  the text of a key in the current language

#include "platform/services/services.hpp"
#include "platform/services/text_lookup.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

TextLookup& lookup(Session& s) {
  auto* t = s.engine().services().find<TextLookup>();
  if (!t) throw ScriptError("not available: the text lookup");
  return *t;
}

}  // namespace

void installTextCommands(Session& session) {
  PathEvaluator& paths = session.paths();
  Session* s = &session;
  paths.textReader = [s](const std::string& key) { return Resolved::ok(Value(lookup(*s).get(key))); };
  paths.addState("app.language", {[s] { return Value(lookup(*s).language()); },
                                  [s](const Value& v) {
                                    if (v.kind() != Value::Kind::String)
                                      throw ScriptError("app.language takes a language code");
                                    lookup(*s).setLanguage(v.asString());
                                  }});
}

}  // namespace dolvik::script
