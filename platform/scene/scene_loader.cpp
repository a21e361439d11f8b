/*
 * Turns parsed scene and template JSON into live objects in two passes. The first pass creates
 * objects and components depth first and queues each component's "fields" instead of applying
 * them. The second pass writes the queued fields, so a reference may point to an object that
 * appears later in the data. Both passes share one build state, which owns the reference scopes
 * and keeps template data alive while queued entries point into it. Activation comes last, after
 * every field is set. Scene files are parsed once and cached by name.
 */
#include "platform/scene/scene_loader.hpp"

#include <fstream>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik {

namespace {

// Resolves references within one scene, or within one template instance.
class Scope : public LoadContext {
 public:
  Scope(Engine& e, Scene* scene, SceneObject* root)
      : LoadContext(e.registry()), engine_(e), scene_(scene), root_(root) {}

  // With a root set, the path is relative to that root, and "" or "." means the root itself. With
  // no root, the path starts at a root object of the scene. A miss throws, so the result is not
  // null.
  SceneObject* resolveObject(std::string_view path) override {
    SceneObject* o = nullptr;
    if (root_) {
      o = (path.empty() || path == ".") ? root_ : root_->find(path);
    } else if (scene_) {
      o = scene_->findPath(path);
    }
    if (!o) throw ValueError("no object \"" + std::string(path) + "\"");
    return o;
  }

  // The last colon splits object from type: "AR Camera:Camera" looks up object "AR Camera", then
  // its first Camera. Without a colon the whole text is the object path and the wanted type is
  // searched for.
  Component* resolveComponent(std::string_view path, const TypeInfo& wanted) override {
    const TypeInfo* type = &wanted;
    std::string_view objPath = path;
    if (auto colon = path.rfind(':'); colon != std::string_view::npos) {
      objPath = path.substr(0, colon);
      std::string_view typeName = path.substr(colon + 1);
      type = registry.find(typeName);
      if (!type) throw ValueError("unknown component type \"" + std::string(typeName) + "\"");
      // A named type may be narrower than the wanted one but not unrelated, because the caller
      // will treat the result as the wanted type.
      if (!type->isA(wanted)) throw ValueError(type->name + " is not a " + wanted.name);
    }
    SceneObject* o = resolveObject(objPath);
    Component* c = o->getComponent(*type);
    if (!c) throw ValueError("object \"" + std::string(objPath) + "\" has no " + type->name);
    return c;
  }

  std::shared_ptr<Asset> loadAsset(std::string_view path, std::type_index kind) override {
    auto a = engine_.assets().load(path, kind);
    if (!a) throw ValueError("missing asset \"" + std::string(path) + "\"");
    return a;
  }

  void setRoot(SceneObject* r) { root_ = r; }

 private:
  Engine& engine_;
  Scene* scene_;
  SceneObject* root_;
};

// Keys outside this list fail the load, so a new node key must be added here as well as read
// below.
const char* kNodeKeys[] = {"name",     "tag",   "layer",      "active",   "position",
                           "rotation", "scale", "components", "children", "template"};

}  // namespace

// State of a single populate or instantiate call. The scopes and templates must outlive
// assignFields, since the pending entries hold raw pointers into them.
struct SceneLoader::Build {
  Build(Engine& e, Scene& s, std::string f) : engine(e), scene(s), file(std::move(f)) {}
  Engine& engine;
  Scene& scene;
  std::string file;
  struct Pending {
    Component* comp;
    const Json* fields;
    Scope* scope;
    std::string where;
  };
  std::vector<Pending> pending;
  // Held by pointer so that a Scope keeps its address when this vector grows.
  std::vector<std::unique_ptr<Scope>> scopes;
  std::vector<std::shared_ptr<SceneTemplate>> templates;  // kept alive while their data is read
  int depth = 0;

  // An empty where drops its separator: "scenes/Main.json: objects nested too deeply" against
  // "scenes/Main.json: object A/B: unknown key ...".
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw SceneError(file + ": " + where + (where.empty() ? "" : ": ") + what);
  }

  // Names an object that does not exist yet, from its parent's path and its intended name.
  static std::string describe(const SceneObject* parent, const std::string& name) {
    return "object " + (parent ? parent->path() + "/" : std::string()) + name;
  }

  // Writes just the keys that are present, so on a template instance the others keep the
  // template's values.
  void applyNodeProps(const Json& node, SceneObject& obj, Scope& scope, const std::string& where) {
    try {
      if (node.contains("tag")) obj.setTag(node.at("tag").get<std::string>());
      if (node.contains("layer")) obj.setLayer(node.at("layer").get<int>());
      // Sets the flag directly: setActive would notify the engine about an object that is still
      // being built.
      if (node.contains("active")) obj.activeSelf_ = node.at("active").get<bool>();
      if (node.contains("position")) {
        Vec3 p;
        TypeTraits<Vec3>::fromJson(node.at("position"), p, scope);
        obj.setLocalPosition(p);
      }
      if (node.contains("rotation")) {
        Quat q;
        TypeTraits<Quat>::fromJson(node.at("rotation"), q, scope);
        obj.setLocalRotation(q);
      }
      if (node.contains("scale")) {
        Vec3 s;
        TypeTraits<Vec3>::fromJson(node.at("scale"), s, scope);
        obj.setLocalScale(s);
      }
    } catch (const ValueError& e) {
      fail(where, e.what());
    } catch (const Json::exception& e) {
      fail(where, e.what());
    }
  }

  // Attaches the components in list order and queues their fields. References are not resolved
  // here, as their targets may not have been built.
  void addComponents(const Json& node, SceneObject& obj, Scope& scope, const std::string& where) {
    if (!node.contains("components")) return;
    const Json& comps = node.at("components");
    if (!comps.is_array()) fail(where, "\"components\" must be a list");
    for (const Json& cj : comps) {
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        fail(where, "a component needs a \"type\"");
      const std::string typeName = cj["type"].get<std::string>();
      const std::string cwhere = where + ": component " + typeName;
      for (const auto& [k, v] : cj.items()) {
        if (k != "type" && k != "enabled" && k != "fields") fail(cwhere, "unknown key \"" + k + "\"");
      }
      const TypeInfo* type = engine.registry().find(typeName);
      if (!type || type->category != TypeInfo::Category::Component) fail(cwhere, "unknown component type");
      if (!type->create) fail(cwhere, "this component type cannot be created from data");
      Component* c = engine.attachComponent(obj, *type, false);
      if (cj.contains("enabled")) {
        if (!cj["enabled"].is_boolean()) fail(cwhere, "\"enabled\" must be true or false");
        c->setEnabled(cj["enabled"].get<bool>());
      }
      if (cj.contains("fields")) {
        if (!cj["fields"].is_object()) fail(cwhere, "\"fields\" must be an object");
        // Stores the address of the JSON, not a copy, so the scene or template data must stay
        // unchanged until assignFields has run.
        pending.push_back({c, &cj["fields"], &scope, cwhere});
      }
    }
  }

  // Builds one node and its subtree and returns the node's object. The object joins its parent or
  // the scene's roots before its own components and children are handled, so paths in error
  // messages are complete and a failed build can be found and removed.
  SceneObject* buildNode(const Json& node, SceneObject* parent, Scope& scope) {
    if (!node.is_object()) fail(parent ? "object " + parent->path() : "", "an object node must be a JSON object");
    // Template instances pass through here too, so a template that contains itself ends with this
    // error instead of endless recursion.
    if (++depth > 256) fail("", "objects nested too deeply");
    for (const auto& [k, v] : node.items()) {
      if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), k) == std::end(kNodeKeys)) {
        fail(describe(parent, node.value("name", std::string("?"))), "unknown key \"" + k + "\"");
      }
    }
    SceneObject* obj = nullptr;
    if (node.contains("template")) {
      const Json& tj = node.at("template");
      if (!tj.is_string()) fail(describe(parent, "?"), "\"template\" must be an asset path");
      std::shared_ptr<SceneTemplate> tmpl;
      try {
        tmpl = engine.assets().load<SceneTemplate>(tj.get<std::string>());
      } catch (const ValueError& e) {
        fail(describe(parent, node.value("name", std::string("?"))), e.what());
      }
      if (!tmpl)
        fail(describe(parent, node.value("name", std::string("?"))),
             "missing template \"" + tj.get<std::string>() + "\"");
      templates.push_back(tmpl);
      // The template is built in full first, then this node's keys are laid over its root.
      obj = buildTemplate(*tmpl, parent);
      std::string where = "object " + obj->path();
      if (node.contains("name")) obj->setName(node.at("name").get<std::string>());
      applyNodeProps(node, *obj, scope, where);
    } else {
      std::string name =
          node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : "GameObject";
      auto owned = std::make_unique<SceneObject>(engine, name);
      // Taken before the move below, which hands ownership to the parent or the scene.
      obj = owned.get();
      if (parent) {
        owned->parent_ = parent;
        owned->scene_ = parent->scene_;
        parent->children_.push_back(std::move(owned));
      } else {
        owned->scene_ = &scene;
        scene.roots_.push_back(std::move(owned));
      }
      applyNodeProps(node, *obj, scope, "object " + obj->path());
    }
    // Worked out again because a "name" override may have changed the path.
    std::string where = "object " + obj->path();
    // For an instance, these components and children are added to the template's own. They use the
    // outer scope, so their references are read relative to the enclosing file, not the template.
    addComponents(node, *obj, scope, where);
    if (node.contains("children")) {
      const Json& ch = node.at("children");
      if (!ch.is_array()) fail(where, "\"children\" must be a list");
      for (const Json& c : ch) buildNode(c, obj, scope);
    }
    --depth;
    return obj;
  }

  // Gives each instance its own Scope, so two instances of one template resolve the same reference
  // to their own objects. The current file name is swapped for the template's during the build, so
  // errors point to the template.
  SceneObject* buildTemplate(const SceneTemplate& tmpl, SceneObject* parent) {
    auto scope = std::make_unique<Scope>(engine, &scene, nullptr);
    Scope* raw = scope.get();
    scopes.push_back(std::move(scope));
    std::string saved = file;
    file = tmpl.path.empty() ? tmpl.name : tmpl.path;
    SceneObject* root = nullptr;
    // References inside a template are relative to its root, known once the root exists.
    raw->setRoot(nullptr);
    std::size_t first = pending.size();
    root = buildNode(tmpl.data, parent, *raw);
    raw->setRoot(root);
    for (std::size_t i = first; i < pending.size(); ++i) {
      // Field errors surface later, when file is the outer name again, so the template's name is
      // stored in the entry: "scenes/Main.json: models/t480: object T480: component Camera".
      // Entries of nested templates have another scope and already carry their own prefix.
      if (pending[i].scope == raw) pending[i].where = file + ": " + pending[i].where;
    }
    file = saved;
    return root;
  }

  // Runs after the whole tree is built. Each entry is loaded with the scope it was queued under,
  // and the first error ends the load.
  void assignFields() {
    for (const auto& p : pending) {
      const TypeInfo& type = p.comp->type();
      for (const auto& [key, value] : p.fields->items()) {
        auto hit = type.findField(key, p.comp);
        if (!hit.field) fail(p.where, "unknown field \"" + key + "\"");
        if (hit.field->isStatic || !hit.field->load) fail(p.where, "field \"" + key + "\" cannot be set from data");
        try {
          hit.field->load(hit.self, value, *p.scope);
        } catch (const ValueError& e) {
          fail(p.where + ": field " + key, e.what());
        } catch (const Json::exception& e) {
          fail(p.where + ": field " + key, e.what());
        }
      }
    }
  }
};

// The returned reference stays valid when other scenes are cached later, as unordered_map does not
// move its elements. A file that fails a check is not cached, so the next call reads it again.
const nlohmann::json& SceneLoader::sceneData(const std::string& sceneName) {
  if (auto it = cache_.find(sceneName); it != cache_.end()) return it->second;
  // Checked before the name becomes part of a file path.
  std::string why = AssetDatabase::unsafeReason(sceneName);
  if (!why.empty()) throw SceneError(why + ": \"" + sceneName + "\"");
  auto file = engine_.config().assetsDir / "scenes" / (sceneName + ".json");
  std::ifstream in(file);
  if (!in) throw SceneError("cannot read scene file " + file.string());
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw SceneError(file.string() + ": " + e.what());
  }
  if (!j.is_object()) throw SceneError(file.string() + ": a scene file is a JSON object");
  for (const auto& [k, v] : j.items()) {
    if (k != "objects" && k != "render") throw SceneError(file.string() + ": unknown key \"" + k + "\"");
  }
  return cache_.emplace(sceneName, std::move(j)).first->second;
}

// The data must outlive the call, since queued fields point into it. The order is objects, fields,
// render settings, activation.
void SceneLoader::populate(Scene& scene, const nlohmann::json& data, bool applyRenderSettings) {
  Build b{engine_, scene, "scenes/" + scene.name() + ".json"};
  auto scope = std::make_unique<Scope>(engine_, &scene, nullptr);
  Scope* raw = scope.get();
  b.scopes.push_back(std::move(scope));
  if (data.contains("objects")) {
    const auto& objs = data.at("objects");
    if (!objs.is_array()) b.fail("", "\"objects\" must be a list");
    for (const auto& node : objs) b.buildNode(node, nullptr, *raw);
  }
  b.assignFields();
  if (applyRenderSettings) {
    try {
      // A scene without "render" still applies an empty object, so this call is made either way.
      engine_.graphics().applySceneSettings(data.contains("render") ? data.at("render") : Json::object(), *raw);
    } catch (const ValueError& e) {
      b.fail("render", e.what());
    } catch (const Json::exception& e) {
      b.fail("render", e.what());
    }
  }
  scene.loaded_ = true;
  // Awake and enable only once every object exists and every field is set.
  std::vector<SceneObject*> roots;
  // Works on a copy of the list, so roots added or removed during activation do not disturb the
  // loop.
  for (const auto& r : scene.roots()) roots.push_back(r.get());
  for (SceneObject* r : roots) {
    if (r->alive()) engine_.activateNew(*r);
  }
}

// With a parent, the new objects take the parent's scene; the scene argument then serves reference
// lookup and errors.
SceneObject* SceneLoader::instantiate(const SceneTemplate& tmpl, SceneObject* parent, Scene& scene) {
  Build b{engine_, scene, tmpl.path};
  SceneObject* root = nullptr;
  // New objects are appended, so entries from this index on are the ones this call added.
  const std::size_t before = parent ? parent->childCount() : scene.rootCount();
  try {
    root = b.buildTemplate(tmpl, parent);
    b.assignFields();
  } catch (...) {
    // Leave nothing half-built behind: it was never activated, so it only needs removing.
    const auto& list = parent ? parent->children_ : scene.roots_;
    // Collected first because destroying an object changes the list being read.
    std::vector<SceneObject*> added;
    for (std::size_t i = before; i < list.size(); ++i) added.push_back(list[i].get());
    for (SceneObject* o : added) engine_.destroyImmediate(o);
    throw;
  }
  engine_.activateNew(*root);
  return root;
}

}  // namespace dolvik
