/*
 * Collects what the scene's components have registered into one RenderFrame and hands it to the
 * render backend. render does this with the scene's cameras; renderToCubemap and renderProbe do it
 * with cubemap faces as the views. They share frame_, joints_ and jointRanges_, so a capture must
 * not start while another frame is being collected or drawn, as it would clear that frame. The
 * frame refers to meshes, materials and components by pointer and is emptied after each backend
 * call. Scene render settings, mesh lookup by name and the loading of cubemap files are handled
 * here too.
 */
#include "platform/render/graphics.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>
#include <span>
#include <typeindex>

#include "platform/assets/asset_database.hpp"
#include "platform/core/ref_list.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/light.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/material.hpp"
#include "platform/render/mesh.hpp"
#include "platform/render/primitives.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

// The file carries just the face size, and the faces are filled later by rendering. Each error is
// a ValueError that starts with the file path, parse errors included.
std::shared_ptr<Cubemap> loadCubemapFile(const fs::path& file) {
  const std::string where = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ValueError("cannot read " + where);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw ValueError(where + ": " + e.what());
  }
  if (!j.is_object()) throw ValueError(where + ": a cubemap file is a JSON object");
  auto c = std::make_shared<Cubemap>();
  for (const auto& [key, v] : j.items()) {
    if (key != "size") throw ValueError(where + ": unknown key \"" + key + "\"");
    // The range is checked in 64 bits before narrowing to int; otherwise 4294967297 could wrap to
    // 1 and pass.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > kMaxTextureSize) {
      throw ValueError(where + ": size: expected a face size from 1 to " + std::to_string(kMaxTextureSize));
    }
    c->size = v.get<int>();
  }
  // Accepted sizes start at 1, so a 0 here means the key was absent.
  if (c->size == 0) throw ValueError(where + ": size: missing");
  return c;
}

void registerAssetKinds(AssetDatabase& db) {
  db.registerKind<Cubemap>(
      {".cubemap.json"}, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> { return loadCubemapFile(file); });
  db.registerKind<Material>({".mat.json"}, [](const fs::path& file, Engine& engine) -> std::shared_ptr<Asset> {
    return loadMaterialFile(file, engine);
  });
}

// Skips entries whose component is gone or not active and enabled, and keeps the list's order.
template <class T>
void appendLive(const std::vector<Ref<T>>& list, std::vector<T*>& out) {
  for (const auto& r : list) {
    if (T* p = r.get(); p && p->isActiveAndEnabled()) out.push_back(p);
  }
}

// The pointers are raw and meant for immediate use: a component may be destroyed or disabled after
// the call.
template <class T>
std::vector<T*> live(const std::vector<Ref<T>>& list) {
  std::vector<T*> out;
  appendLive(list, out);
  return out;
}

// Drawing order; cameras of equal depth keep the order they were enabled in.
void sortByDepth(std::vector<Camera*>& cams) {
  std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

// The same formula as Camera::viewMatrix, for a pose that does not come from a camera. The two
// must stay in step or captures would not match the screen.
Mat4 viewFrom(Vec3 position, const Quat& rotation) {
  return glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.0f), -position);
}

// Nothing leaves the switch and shares the last return with values outside the enum. With no
// default label, compilers can warn when a new flag is not handled.
CameraView::Clear clearOf(ClearFlags f) {
  switch (f) {
    case ClearFlags::Sky:
      return CameraView::Clear::Sky;
    case ClearFlags::Solid:
      return CameraView::Clear::Solid;
    case ClearFlags::Depth:
      return CameraView::Clear::Depth;
    case ClearFlags::Nothing:
      break;
  }
  return CameraView::Clear::Nothing;
}

LightKind kindOf(LightType t) {
  switch (t) {
    case LightType::Directional:
      return LightKind::Directional;
    case LightType::Point:
      return LightKind::Point;
    case LightType::Spot:
      break;
  }
  return LightKind::Spot;
}

// Carries a pointer to the mesh's own data, so the mesh must outlive the frame that holds the
// view.
MeshView viewOf(const Mesh& m) { return {m.id(), m.revision(), &m.data()}; }

float volumeOf(Vec3 size) { return size.x * size.y * size.z; }

}  // namespace

// The asset database must already exist here, because the cubemap and material loaders are
// registered during construction.
Graphics::Graphics(Engine& engine) : engine_(engine), missingMaterial_(missingMaterialState()) {
  registerAssetKinds(engine.assets());
}

Graphics::~Graphics() = default;

// The old settings are reset first and the new ones are built in a local, stored only once each
// key has been read. A failure halfway thus leaves the reset state, not a mix of two scenes.
void Graphics::applySceneSettings(const nlohmann::json& j, LoadContext& ctx) {
  resetSettings();
  if (!j.is_object()) throw ValueError("the render settings are a JSON object");
  RenderSettings s;
  for (const auto& [key, v] : j.items()) {
    try {
      if (key == "reflectionIntensity") {
        TypeTraits<float>::fromJson(v, s.reflectionIntensity, ctx);
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // as well.
        if (!(s.reflectionIntensity >= 0.0f && s.reflectionIntensity <= 1.0f)) throw ValueError("expected 0 to 1");
      } else if (key == "skybox") {
        TypeTraits<std::shared_ptr<Material>>::fromJson(v, s.skybox, ctx);
      } else if (key == "customReflection") {
        TypeTraits<std::shared_ptr<Cubemap>>::fromJson(v, s.customReflection, ctx);
      } else if (key == "ambientLight") {
        TypeTraits<Color>::fromJson(v, s.ambientLight, ctx);
      } else {
        throw ValueError("unknown key");
      }
    } catch (const ValueError& e) {
      // Names the key in front of the reason, as in "reflectionIntensity": expected 0 to 1.
      throw ValueError("\"" + key + "\": " + e.what());
    }
  }
  settings_ = std::move(s);
}

// ---------------------------------------------------------------- the frame

void Graphics::clearFrame() {
  frame_.cameras.clear();
  frame_.draws.clear();
  frame_.lines.clear();
  frame_.lights.clear();
  frame_.probes.clear();
  frame_.sky = SkyState{};
  frame_.canvases.clear();
  // These go together with the draws: jointRanges_[i] belongs to draws[i], and a leftover entry
  // would shift the pairing.
  joints_.clear();
  jointRanges_.clear();
}

// A null material yields the missing material, so the result can be used without a null check.
const MaterialState* Graphics::stateOf(const std::shared_ptr<Material>& m) {
  return m ? &materials_.stateOf(m) : &missingMaterial_;
}

// The first entry on the camera's own object that has a texture wins. A source with no texture yet
// is passed over for the next one, and an empty view means no background image.
ImageView Graphics::backgroundFor(const Camera& cam) const {
  for (const BackgroundEntry& b : backgrounds_) {
    const Component* owner = b.owner.get();
    // The owner must be checked before the source is touched: source is a raw pointer, and only
    // the owner's Ref tells whether the entry still stands.
    if (!owner || !owner->isActiveAndEnabled() || &owner->object() != &cam.object()) continue;
    if (auto tex = b.source->backgroundTexture()) return tex->view();
  }
  return {};
}

// Copies the camera's settings and computed matrices, so changing the camera after this point does
// not alter the view already collected.
void Graphics::addCameraView(const Camera& cam) {
  CameraView v;
  const SceneObject& o = cam.object();
  v.view = cam.viewMatrix();
  v.projection = cam.projectionMatrix();
  v.position = o.position();
  v.viewport = cam.pixelRect();
  v.clear = clearOf(cam.clearFlags);
  v.background = cam.backgroundColor;
  v.cullingMask = cam.cullingMask;
  v.orthographic = cam.orthographic;
  v.nearPlane = cam.nearClipPlane;
  v.farPlane = cam.farClipPlane;
  v.backgroundImage = backgroundFor(cam);
  v.source = &cam;
  frame_.cameras.push_back(v);
}

// Each view starts as a copy of base, which supplies the clear mode, background, culling mask and
// near and far planes. Pose, projection, viewport and target are replaced for the face.
void Graphics::addCubemapFaces(const void* source, Vec3 position, const CameraView& base, const Cubemap& target,
                               int faceMask) {
  // Face order and orientation as GL cube maps have them (see CameraView).
  static constexpr std::array<std::array<float, 6>, 6> kFaces{{
      {1, 0, 0, 0, 1, 0},
      {-1, 0, 0, 0, 1, 0},
      {0, 1, 0, 0, 0, -1},
      {0, -1, 0, 0, 0, 1},
      {0, 0, 1, 0, 1, 0},
      {0, 0, -1, 0, 1, 0},
  }};
  // Multiplied on the left, so it mirrors the image vertically after projection. A mirror also
  // reverses the winding of triangles, which matters to anything that culls by facing.
  const Mat4 flipY = glm::scale(Mat4(1.0f), Vec3(1.0f, -1.0f, 1.0f));
  // A quarter turn with aspect 1 makes the six frustums meet edge to edge and cover all directions
  // without overlap.
  const Mat4 projection = flipY * glm::perspectiveLH_NO(0.5f * 3.14159265f, 1.0f, base.nearPlane, base.farPlane);
  const float size = static_cast<float>(std::max(target.size, 1));
  for (int i = 0; i < 6; ++i) {
    // A mask of 5 has bits 0 and 2 set and adds the +x and +y faces.
    if ((faceMask & (1 << i)) == 0) continue;
    const auto& f = kFaces[static_cast<std::size_t>(i)];
    CameraView v = base;
    // The first three numbers of a row are the forward direction, the last three the up direction.
    // The two y faces take their up along z, since an up parallel to forward would define no
    // rotation.
    v.view = viewFrom(position, math::lookRotation(Vec3(f[0], f[1], f[2]), Vec3(f[3], f[4], f[5])));
    v.projection = projection;
    v.position = position;
    v.viewport = {0, 0, size, size};
    v.orthographic = false;
    v.target = RenderTargetKind::CubemapFace;
    v.cubemap = target.view();
    v.face = i;
    v.backgroundImage = {};
    v.source = source;
    frame_.cameras.push_back(v);
  }
}

// Chooses the smallest probe box containing the centre of the bounds, so a 3 metre cube inside a
// 10 metre one wins with volume 27 against 1000. Equal volumes keep the earlier probe, and -1
// means none. The result is an index into frame_.probes, which must be filled before and not
// reordered after.
int Graphics::probeFor(const Bounds& b) const {
  int best = -1;
  float bestVolume = 0;
  for (std::size_t i = 0; i < frame_.probes.size(); ++i) {
    const ProbeItem& p = frame_.probes[i];
    if (!Bounds(p.center, p.size).contains(b.center)) continue;
    const float v = volumeOf(p.size);
    if (best < 0 || v < bestVolume) {
      best = static_cast<int>(i);
      bestVolume = v;
    }
  }
  return best;
}

// Adds one draw for each submesh that has a material slot. All draws of a renderer share its world
// matrix, bounds, probe and joint matrices.
void Graphics::addDraws(Renderer& r) {
  const Mesh* mesh = r.sharedMesh();
  if (!mesh) return;
  const MeshData& data = mesh->data();
  const SceneObject& o = r.object();
  Mat4 world = o.localToWorld();
  std::size_t firstJoint = joints_.size();
  if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(&r); skinned && data.skinned()) {
    skinned->jointMatrices(*mesh, joints_);
    // The joint matrices take the place of the object's transform for a skinned mesh; keeping both
    // would move it twice.
    world = Mat4(1.0f);
  }
  // Stays 0 for a mesh without skinning, which later leaves the draw's joint span empty.
  const std::size_t jointCount = joints_.size() - firstJoint;
  const Bounds bounds = r.bounds();
  const int probe = probeFor(bounds);
  // A mesh that lists no submeshes is still drawn once, as submesh 0.
  const std::size_t submeshes = std::max<std::size_t>(1, data.submeshes.size());
  for (std::size_t i = 0; i < submeshes; ++i) {
    // Slot i draws submesh i; a submesh without a slot is not drawn, unless the renderer has
    // no material at all, which shows as the missing material.
    const MaterialState* material = nullptr;
    if (r.sharedMaterials.empty()) {
      material = &missingMaterial_;
    } else if (i < r.sharedMaterials.size()) {
      // A slot that exists but is empty still draws, with the missing material. With three
      // submeshes and two slots, the third submesh is left out.
      material = stateOf(r.sharedMaterials[i]);
    } else {
      break;
    }
    DrawItem d;
    d.mesh = viewOf(*mesh);
    d.submesh = static_cast<std::uint32_t>(i);
    d.material = material;
    d.world = world;
    d.layer = o.layer();
    d.castShadows = r.castShadows;
    d.receiveShadows = r.receiveShadows;
    d.worldBounds = bounds;
    d.reflectionProbe = probe;
    d.source = &r;
    frame_.draws.push_back(d);
    // Pushed once for each draw to keep the indexes aligned. If the first skinned mesh has 20
    // joints and two submeshes, both draws store (0, 20), and the next skinned mesh starts at 20.
    jointRanges_.emplace_back(firstJoint, jointCount);
  }
}

// Probes must come first, because addDraws picks each renderer's probe from frame_.probes.
void Graphics::collectScene() {
  for (ReflectionProbe* p : live(probes_)) {
    ProbeItem item;
    item.center = p->object().position();
    item.size = p->size;
    item.intensity = p->intensity;
    // A probe with no texture is still added and can still be chosen by probeFor; its cubemap view
    // is then empty.
    if (auto cube = p->texture()) item.cubemap = cube->view();
    frame_.probes.push_back(item);
  }
  for (const auto& ref : renderers_) {
    if (Renderer* r = ref.get(); r && r->isActiveAndEnabled()) addDraws(*r);
  }
  // Only now that joints_ no longer grows can the draws point into it.
  for (std::size_t i = 0; i < frame_.draws.size(); ++i) {
    const auto [first, count] = jointRanges_[i];
    if (count > 0) frame_.draws[i].jointMatrices = std::span<const Mat4>(joints_.data() + first, count);
  }
  for (const auto& ref : lines_) {
    const LineRenderer* l = ref.get();
    // Fewer than two points make no segment, so there is nothing to draw.
    if (!l || !l->isActiveAndEnabled() || l->positions.size() < 2) continue;
    LineItem item;
    item.points = l->positions;
    item.loop = l->loop;
    item.widthPixels = l->width;
    item.color = l->color;
    item.layer = l->object().layer();
    frame_.lines.push_back(item);
  }
  for (const auto& ref : lights_) {
    const Light* l = ref.get();
    if (!l || !l->isActiveAndEnabled()) continue;
    LightItem item;
    item.kind = kindOf(l->type);
    item.position = l->object().position();
    item.direction = l->object().forward();
    item.color = l->color;
    item.intensity = l->intensity;
    item.range = l->range;
    item.spotAngle = l->spotAngle;
    item.cullingMask = l->cullingMask;
    // The frame only records whether the light casts shadows; the kind of shadow is dropped here.
    item.shadows = l->shadows != LightShadows::None;
    frame_.lights.push_back(item);
  }
  // A null sky material means there is no skybox. Calling stateOf without the test would put the
  // missing material in the sky instead.
  frame_.sky.material = settings_.skybox ? stateOf(settings_.skybox) : nullptr;
  if (settings_.customReflection) frame_.sky.reflection = settings_.customReflection->view();
  frame_.sky.reflectionIntensity = settings_.reflectionIntensity;
  frame_.sky.ambient = settings_.ambientLight;
}

// The returned frame is the shared member: its contents last until the next collection, render or
// cubemap capture clears it.
const RenderFrame& Graphics::collectFrame() {
  materials_.beginFrame();
  clearFrame();
  frame_.frame = engine_.time().frameCount();
  const Screen& screen = engine_.input().screen();
  frame_.width = screen.width();
  frame_.height = screen.height();
  // Views go in by rising depth, so a camera with higher depth comes later in the frame.
  for (const Camera* cam : drawOrder()) addCameraView(*cam);
  collectScene();
  // The interface callback adds its canvases last, when the rest of the frame is complete.
  if (interface_) interface_(frame_.canvases);
  return frame_;
}

void Graphics::render() {
  // Counted even when no backend is installed, so the number advances in a run without drawing.
  ++framesRendered_;
  if (!backend_) return;
  collectFrame();
  backend_->renderFrame(frame_);
  clearFrame();  // nothing may read these pointers after the call
}

std::vector<std::uint8_t> Graphics::readPixels(const Rect& area) {
  if (!backend_) throw ValueError("nothing renders: no render backend is installed");
  return backend_->readPixels(area);
}

// Callers must have checked backend_ and filled frame_. The frame is cleared on failure too, so no
// pointers from it linger.
bool Graphics::renderCubemap() {
  const bool ok = backend_->renderCubemap(frame_);
  clearFrame();
  return ok;
}

// Returns false before touching anything when there is no cubemap, backend or valid face. Bits
// above the sixth are dropped: -1 becomes 63, while 64 becomes 0 and renders nothing.
bool Graphics::renderToCubemap(Camera& camera, const std::shared_ptr<Cubemap>& cubemap, int faceMask) {
  faceMask &= 63;
  if (!cubemap || faceMask == 0 || !backend_) return false;
  materials_.beginFrame();
  clearFrame();
  frame_.frame = engine_.time().frameCount();
  frame_.width = frame_.height = std::max(cubemap->size, 1);
  CameraView base;
  base.clear = clearOf(camera.clearFlags);
  base.background = camera.backgroundColor;
  base.cullingMask = camera.cullingMask;
  base.nearPlane = camera.nearClipPlane;
  base.farPlane = camera.farClipPlane;
  // Only the chosen faces become views; the scene's own cameras are not added, so the screen is
  // not drawn in this frame.
  addCubemapFaces(&camera, camera.object().position(), base, *cubemap, faceMask);
  collectScene();
  if (!renderCubemap()) return false;
  // The count and the face mask change only after the backend reports success.
  ++cubemap->renders;
  cubemap->lastFaceMask = faceMask;
  return true;
}

// Captures all six faces from the probe's position. On failure the counters stay as they were,
// though a new cubemap may already have replaced the old one.
bool Graphics::renderProbe(ReflectionProbe& probe) {
  if (!probe.isActiveAndEnabled() || !backend_) return false;
  const int size = std::clamp(probe.resolution, 1, kMaxTextureSize);
  // The cubemap is reused while the size matches, so others holding it see the new capture. A
  // changed resolution makes a new object, and earlier holders keep the old one.
  if (!probe.captured || probe.captured->size != size) {
    probe.captured = std::make_shared<Cubemap>();
    probe.captured->name = probe.object().name();
    probe.captured->size = size;
  }
  materials_.beginFrame();
  clearFrame();
  frame_.frame = engine_.time().frameCount();
  frame_.width = frame_.height = size;
  collectScene();
  CameraView base;  // the whole scene with its sky
  addCubemapFaces(&probe, probe.object().position(), base, *probe.captured, 63);
  if (!renderCubemap()) return false;
  ++probe.renders;
  ++probe.captured->renders;
  probe.captured->lastFaceMask = 63;
  return true;
}

// ---------------------------------------------------------------- meshes

std::shared_ptr<const Mesh> Graphics::findMesh(const std::string& name) {
  // Tries the cached primitives, then the built-in shapes, then the assets, so a built-in name
  // wins over an asset of the same name. Each primitive is built once and then shared.
  if (name.empty()) return nullptr;
  if (auto it = primitives_.find(name); it != primitives_.end()) return it->second;
  if (auto data = primitiveMeshData(name)) {
    auto m = std::make_shared<Mesh>(std::move(*data));
    m->name = name;
    primitives_.emplace(name, m);
    return m;
  }
  // A name that failed before stops here, which keeps the message from repeating at each lookup.
  if (missingMeshes_.count(name)) return nullptr;
  AssetDatabase& assets = engine_.assets();
  // Without a loader for meshes the name is not recorded as missing, so it is tried again once one
  // is registered.
  if (!assets.hasKind(std::type_index(typeid(Mesh)))) return nullptr;
  try {
    if (auto m = assets.load<Mesh>(name)) return m;
    engine_.diagnose("mesh \"" + name + "\" not found: nothing is drawn for it");
  } catch (const ValueError& e) {
    // A mesh that fails to load is reported and treated as missing instead of stopping the caller.
    engine_.diagnose("mesh \"" + name + "\" cannot be drawn: " + e.what());
  }
  missingMeshes_.insert(name);
  return nullptr;
}

// ---------------------------------------------------------------- registration

void Graphics::addCamera(Camera& c) { addUnique(cameras_, c); }
void Graphics::removeCamera(Camera& c) { removeAndPrune(cameras_, c); }
std::vector<Camera*> Graphics::cameras() const { return live(cameras_); }

// Depths 0, -1, 0 come out as -1, 0, 0, with the two zeros in their listed order.
std::vector<Camera*> Graphics::drawOrder() const {
  std::vector<Camera*> out = cameras();
  sortByDepth(out);
  return out;
}

// Takes the first active camera with the tag in list order; depth plays no part. Null when none
// matches, so callers must check.
Camera* Graphics::mainCamera() const {
  for (const auto& r : cameras_) {
    Camera* c = r.get();
    if (c && c->isActiveAndEnabled() && c->object().compareTag("MainCamera")) return c;
  }
  return nullptr;
}

void Graphics::addRenderer(Renderer& r) { addUnique(renderers_, r); }
void Graphics::removeRenderer(Renderer& r) { removeAndPrune(renderers_, r); }
std::vector<Renderer*> Graphics::renderers() const { return live(renderers_); }
void Graphics::addLine(LineRenderer& l) { addUnique(lines_, l); }
void Graphics::removeLine(LineRenderer& l) { removeAndPrune(lines_, l); }
void Graphics::addLight(Light& l) { addUnique(lights_, l); }
void Graphics::removeLight(Light& l) { removeAndPrune(lights_, l); }
std::vector<Light*> Graphics::lights() const { return live(lights_); }
void Graphics::addProbe(ReflectionProbe& p) { addUnique(probes_, p); }
void Graphics::removeProbe(ReflectionProbe& p) { removeAndPrune(probes_, p); }
std::vector<ReflectionProbe*> Graphics::probes() const { return live(probes_); }

void Graphics::addCameraBackground(Component& owner, CameraBackgroundSource& source) {
  // Entries with dead owners go first: a new source may sit at the address of a destroyed one, and
  // the stale entry would make it look already registered.
  std::erase_if(backgrounds_, [](const BackgroundEntry& b) { return !b.owner; });
  for (const BackgroundEntry& b : backgrounds_) {
    // Adding the same source again changes nothing, and the first owner stays.
    if (b.source == &source) return;
  }
  backgrounds_.push_back({Ref<Component>(&owner), &source});
}

void Graphics::removeCameraBackground(const CameraBackgroundSource& source) {
  // Only the source's address is compared, and entries whose owner is gone are dropped along the
  // way.
  std::erase_if(backgrounds_, [&](const BackgroundEntry& b) { return !b.owner || b.source == &source; });
}

}  // namespace dolvik
