/*
 * Flattens a Material into the MaterialState a backend draws, and caches that state per material.
 * The shader name settles shading and blending, then well-known properties fill the fixed fields,
 * and the property maps are also copied into lists by name. The cache keeps a snapshot of the
 * values each state was made from and converts again on a difference, so Material's public fields
 * can be written directly without notifying it. beginFrame has to run between frames, because a
 * state already checked in the current frame is returned without comparison.
 */
#include "platform/render/material_state.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/render/material.hpp"
#include "platform/render/resource_id.hpp"

namespace dolvik {

namespace {

bool containsNoCase(std::string_view text, std::string_view part) {
  // std::tolower is undefined for negative values, which non-ASCII bytes give where char is
  // signed, hence the cast.
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

float floatOr(const Material& m, const std::string& name, float fallback) {
  auto it = m.floats.find(name);
  return it == m.floats.end() ? fallback : it->second;
}

TextureSlot slotOf(const Material& m, const std::string& name) {
  TextureSlot slot;
  // Without a texture the image keeps id 0 and so is invalid; tiling and offset are filled in
  // regardless.
  if (auto tex = m.getTexture(name)) slot.image = tex->view();
  slot.tiling = m.getTextureScale(name);
  slot.offset = m.getTextureOffset(name);
  return slot;
}

Vec4 vec(const Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

MaterialState materialStateOf(const Material& m) {
  MaterialState s;
  s.shader = m.shader;
  const std::string_view shader = m.shader;
  if (containsNoCase(shader, "Skybox/")) {
    s.shading = ShadingModel::Sky;
  } else if (containsNoCase(shader, "Unlit") || containsNoCase(shader, "Particles/")) {
    s.shading = ShadingModel::Unlit;
  }
  // Blending is chosen apart from shading: "Particles/Additive" is already Unlit here and becomes
  // Additive too.
  if (containsNoCase(shader, "Additive")) {
    s.blend = BlendMode::Additive;
    // Light added on top of the scene is not lit itself.
    if (s.shading == ShadingModel::Lit) s.shading = ShadingModel::Unlit;
  } else if (containsNoCase(shader, "Cutout")) {
    // Before "Transparent": "Transparent/Cutout" shaders test alpha rather than blend.
    s.blend = BlendMode::Cutout;
  } else if (containsNoCase(shader, "Transparent") || containsNoCase(shader, "Glass") ||
             containsNoCase(shader, "Fade")) {
    s.blend = BlendMode::Transparent;
  } else {
    // Reached only when the name decides no blending, so "Unlit/Transparent" ignores "_Mode".
    // Absent or other values leave Opaque.
    const float mode = floatOr(m, "_Mode", 0.0f);
    if (mode == 1.0f) {
      s.blend = BlendMode::Cutout;
    } else if (mode == 2.0f || mode == 3.0f) {
      s.blend = BlendMode::Transparent;
    }
  }
  s.doubleSided = floatOr(m, "_Cull", 2.0f) == 0.0f;

  s.color = m.color;
  s.mainTexture = slotOf(m, Material::kMainTexture);
  s.metallic = floatOr(m, "_Metallic", 0.0f);
  s.smoothness = floatOr(m, "_Glossiness", 0.5f);
  s.normalMap = slotOf(m, "_BumpMap");
  s.normalScale = floatOr(m, "_BumpScale", 1.0f);
  if (auto it = m.colors.find("_EmissionColor"); it != m.colors.end()) s.emission = it->second;
  s.emissionMap = slotOf(m, "_EmissionMap");
  s.alphaCutoff = floatOr(m, "_Cutoff", 0.5f);

  s.floats.assign(m.floats.begin(), m.floats.end());
  for (const auto& [name, c] : m.colors) s.vectors.emplace_back(name, vec(c));
  for (const auto& [name, v] : m.vectors) s.vectors.emplace_back(name, v);
  for (const auto& [name, tex] : m.textures) {
    if (tex) s.textures.emplace_back(name, slotOf(m, name));
  }
  // A new number for each conversion, so a backend caching on the revision notices it.
  s.revision = nextResourceId();
  return s;
}

MaterialState missingMaterialState() {
  MaterialState s;
  s.shader = "Hidden/Missing";
  s.shading = ShadingModel::Unlit;
  s.color = {1, 0, 1, 1};
  s.revision = nextResourceId();
  return s;
}

MaterialCache::Snapshot MaterialCache::snapshotOf(const Material& m) {
  Snapshot s;
  s.shader = m.shader;
  s.color = m.color;
  s.floats = m.floats;
  s.colors = m.colors;
  s.vectors = m.vectors;
  s.scales = m.textureScales;
  s.offsets = m.textureOffsets;
  s.textures.reserve(m.textures.size());
  for (const auto& [name, tex] : m.textures) {
    // Textures are stamped by id and revision, so changed pixels count as a difference and the
    // snapshot keeps no texture alive. A null texture gets a zero stamp to hold its place.
    s.textures.emplace_back(name, tex ? TextureStamp{tex->id(), tex->revision()} : TextureStamp{});
  }
  return s;
}

bool MaterialCache::matches(const Snapshot& s, const Material& m) {
  if (s.shader != m.shader || !(s.color == m.color) || s.floats != m.floats || s.colors != m.colors ||
      s.vectors != m.vectors || s.scales != m.textureScales || s.offsets != m.textureOffsets ||
      s.textures.size() != m.textures.size()) {
    return false;
  }
  // Both sides follow the map's key order and have equal sizes by now, so one parallel walk is
  // enough.
  auto it = s.textures.begin();
  for (const auto& [name, tex] : m.textures) {
    const TextureStamp stamp = tex ? TextureStamp{tex->id(), tex->revision()} : TextureStamp{};
    if (it->first != name || !(it->second == stamp)) return false;
    ++it;
  }
  return true;
}

const MaterialState& MaterialCache::stateOf(const std::shared_ptr<Material>& material) {
  // The material must not be null.
  std::unique_ptr<Entry>& slot = entries_[material.get()];
  // A new material at the address of a freed one is a new entry.
  if (!slot || slot->material.lock() != material) {
    slot = std::make_unique<Entry>();
    slot->material = material;
    slot->snapshot = snapshotOf(*material);
    slot->state = materialStateOf(*material);
  } else if (slot->checked != frame_ && !matches(slot->snapshot, *material)) {
    // Updated in place, so references returned earlier stay valid and show the new state.
    slot->snapshot = snapshotOf(*material);
    slot->state = materialStateOf(*material);
  }
  slot->checked = frame_;
  return slot->state;
}

void MaterialCache::beginFrame() {
  ++frame_;
  // frame_ starts at 1, so the first sweep comes on the 63rd call. It ends the life of references
  // to the dropped states.
  if (frame_ % 64 == 0) {
    std::erase_if(entries_, [](const auto& e) { return e.second->material.expired(); });
  }
}

}  // namespace dolvik
