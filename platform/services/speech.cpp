/*
 * Carries speech results to the app along two paths. Plug-in messages are queued under a mutex by
 * post and later sent to a named scene object by deliver; bind must come before post, or the
 * message is refused, and a counter lets deliver notice a rebind halfway through. Cloud replies
 * skip that queue and go to handlers owned by components, while the parse functions pull the
 * alternatives out of the JSON text those handlers receive.
 */
#include "platform/services/speech.hpp"

#include <nlohmann/json.hpp>

#include "platform/engine/engine.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

std::string joinSpeechAlternatives(const std::vector<std::string>& alternatives) {
  std::string out;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += kSpeechAlternativesSeparator;
    out += alternatives[i];
  }
  return out;
}

std::vector<std::string> splitSpeechAlternatives(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (;;) {
    std::size_t at = text.find(kSpeechAlternativesSeparator);
    // With no separator left, at is npos and substr takes the whole rest. For "a/::/" the first
    // pass stores "a" and drops five characters; the second stores the empty rest and returns.
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + kSpeechAlternativesSeparator.size());
  }
}

// ---------------------------------------------------------------- callbacks by name

void SpeechCallbacks::bind(std::string objectName) {
  std::lock_guard lock(mutex_);
  object_ = std::move(objectName);
  // Messages posted for the previous binding must not reach the new object.
  queue_.clear();
  // A counter, not the name, marks the change, so rebinding to the same name also stops a delivery
  // in progress.
  ++binding_;
}

void SpeechCallbacks::unbind() {
  std::lock_guard lock(mutex_);
  object_.clear();
  queue_.clear();
  ++binding_;
}

std::string SpeechCallbacks::boundObject() const {
  std::lock_guard lock(mutex_);
  return object_;
}

bool SpeechCallbacks::bound() const {
  std::lock_guard lock(mutex_);
  return !object_.empty();
}

bool SpeechCallbacks::post(std::string message, std::string argument) {
  std::lock_guard lock(mutex_);
  // Tested under the same lock as the append, so an unbind on another thread cannot slip in
  // between and leave a message behind.
  if (object_.empty()) return false;
  queue_.emplace_back(std::move(message), std::move(argument));
  return true;
}

void SpeechCallbacks::deliver(Engine& engine) {
  // What a callback posts waits for the next delivery, so that an app restarting listening
  // after each error cannot loop here; a callback that releases or rebinds drops the rest.
  std::deque<std::pair<std::string, std::string>> due;
  std::string name;
  std::uint64_t binding = 0;
  {
    std::lock_guard lock(mutex_);
    due.swap(queue_);
    name = object_;
    binding = binding_;
  }
  for (auto& [message, argument] : due) {
    {
      // The lock covers only this check. Callbacks run without it because they may call post, bind
      // or unbind, which take the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      if (binding_ != binding) return;
    }
    // Looked up again for each message, since an earlier callback may have changed the scene.
    if (SceneObject* target = engine.find(name)) engine.sendMessage(*target, message, Value(std::move(argument)));
  }
}

// ---------------------------------------------------------------- transcription replies

namespace {

void readAlternatives(const nlohmann::json& result, std::vector<TranscriptAlternative>& out) {
  if (!result.is_object()) return;
  auto alts = result.find("alternatives");
  if (alts == result.end() || !alts->is_array()) return;
  for (const auto& a : *alts) {
    if (!a.is_object()) continue;
    auto t = a.find("transcript");
    if (t == a.end() || !t->is_string()) continue;
    TranscriptAlternative alt;
    alt.transcript = t->get<std::string>();
    // A missing or non-numeric confidence keeps the alternative and leaves hasConfidence false,
    // which tells it apart from a reported 0.
    if (auto c = a.find("confidence"); c != a.end() && c->is_number()) {
      alt.confidence = c->get<double>();
      alt.hasConfidence = true;
    }
    out.push_back(std::move(alt));
  }
}

std::vector<TranscriptAlternative> parseReply(std::string_view json, bool firstOnly) {
  std::vector<TranscriptAlternative> out;
  // The false argument turns off exceptions; malformed text yields a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  auto results = j.find("results");
  if (results == j.end() || !results->is_array()) return out;
  for (const auto& r : *results) {
    readAlternatives(r, out);
    // Stops after the first result even if it gave nothing, so a reply whose only alternatives are
    // in its second result reads as empty here.
    if (firstOnly) break;
  }
  return out;
}

}  // namespace

std::vector<TranscriptAlternative> parseTranscription(std::string_view json) { return parseReply(json, true); }

std::vector<TranscriptAlternative> parseTranscriptionResults(std::string_view json) { return parseReply(json, false); }

CloudSpeechToText::HandlerId CloudSpeechToText::onTranscription(Component& owner, Handler handler) {
  // Both handler lists draw from one counter, so an id is in at most one of them and removeHandler
  // can try each in turn.
  HandlerId id = nextId_++;
  handlers_.add(id, owner, std::move(handler));
  return id;
}

CloudSpeechToText::HandlerId CloudSpeechToText::onFailure(Component& owner, Handler handler) {
  HandlerId id = nextId_++;
  failureHandlers_.add(id, owner, std::move(handler));
  return id;
}

bool CloudSpeechToText::removeHandler(HandlerId id) { return handlers_.remove(id) || failureHandlers_.remove(id); }

void CloudSpeechToText::deliverTranscription(const std::string& json) { handlers_.call("transcription", false, json); }

void CloudSpeechToText::deliverFailure(const std::string& what) {
  failureHandlers_.call("speech failure", false, what);
}

}  // namespace dolvik
