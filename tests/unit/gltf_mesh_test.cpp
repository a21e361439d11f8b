// glTF meshes: the conversion to the engine's left-handed space, submeshes, skins, mesh assets
// by name, and damaged files, on small files the tests write.

#include "platform/codecs/gltf_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/assets/asset_database.hpp"
#include "platform/core/value.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

using Json = nlohmann::json;

// Builds a glTF file: accessors over one binary buffer, meshes, nodes and skins.
class GltfBuilder {
 public:
  // An accessor over new bytes; returns its index.
  int floats(const std::vector<float>& v, const char* type) {
    return add(v.data(), v.size() * 4, 5126, v.size() / width(type), type);
  }
  int u16(const std::vector<std::uint16_t>& v, const char* type) {
    return add(v.data(), v.size() * 2, 5123, v.size() / width(type), type);
  }
  int u8(const std::vector<std::uint8_t>& v, const char* type, bool normalized = false) {
    const int a = add(v.data(), v.size(), 5121, v.size() / width(type), type);
    if (normalized) json["accessors"][a]["normalized"] = true;
    return a;
  }
  int u32(const std::vector<std::uint32_t>& v) { return add(v.data(), v.size() * 4, 5125, v.size(), "SCALAR"); }
  int mesh(const std::string& name, Json primitives) {
    Json m{{"primitives", std::move(primitives)}};
    if (!name.empty()) m["name"] = name;
    json["meshes"].push_back(m);
    return static_cast<int>(json["meshes"].size()) - 1;
  }

  // The binary form: header, JSON chunk, binary chunk.
  [[nodiscard]] std::vector<std::uint8_t> glb() const {
    Json j = json;
    j["asset"] = {{"version", "2.0"}};
    j["buffers"] = Json::array({{{"byteLength", bin.size()}}});
    std::string text = j.dump();
    while (text.size() % 4) text += ' ';
    std::vector<std::uint8_t> b = bin;
    while (b.size() % 4) b.push_back(0);
    std::vector<std::uint8_t> out;
    auto u32le = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32le(0x46546C67);
    u32le(2);
    u32le(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + b.size()));
    u32le(static_cast<std::uint32_t>(text.size()));
    u32le(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    u32le(static_cast<std::uint32_t>(b.size()));
    u32le(0x004E4942);
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  // The JSON form with the buffer in a data URI, or in a file of that name beside it.
  [[nodiscard]] std::string gltf(const std::string& bufferUri = {}) const {
    Json j = json;
    j["asset"] = {{"version", "2.0"}};
    j["buffers"] =
        Json::array({{{"byteLength", bin.size()},
                      {"uri", bufferUri.empty() ? "data:application/octet-stream;base64," + base64() : bufferUri}}});
    return j.dump();
  }

  Json json = Json::object();
  std::vector<std::uint8_t> bin;

 private:
  static std::size_t width(const std::string& type) {
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT4") return 16;
    return 1;
  }
  int add(const void* data, std::size_t bytes, int componentType, std::size_t count, const char* type) {
    while (bin.size() % 4) bin.push_back(0);
    const std::size_t offset = bin.size();
    bin.resize(offset + bytes);
    std::memcpy(bin.data() + offset, data, bytes);
    json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
    json["accessors"].push_back({{"bufferView", json["bufferViews"].size() - 1},
                                 {"componentType", componentType},
                                 {"count", count},
                                 {"type", type}});
    return static_cast<int>(json["accessors"].size()) - 1;
  }
  [[nodiscard]] std::string base64() const {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
      std::uint32_t v = static_cast<std::uint32_t>(bin[i]) << 16;
      if (i + 1 < bin.size()) v |= static_cast<std::uint32_t>(bin[i + 1]) << 8;
      if (i + 2 < bin.size()) v |= bin[i + 2];
      out += k[(v >> 18) & 63];
      out += k[(v >> 12) & 63];
      out += i + 1 < bin.size() ? k[(v >> 6) & 63] : '=';
      out += i + 2 < bin.size() ? k[v & 63] : '=';
    }
    return out;
  }
};

// A unit quad in glTF's xy plane, its front towards glTF's +z (the viewer), with normals,
// texture coordinates (v = 0 at the image's top) and tangents along +x.
Json frontQuad(GltfBuilder& b) {
  const int pos = b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3");
  const int nrm = b.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
  const int uv = b.floats({0, 1, 1, 1, 1, 0, 0, 0}, "VEC2");
  const int tan = b.floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4");
  const int idx = b.u16({0, 1, 2, 0, 2, 3}, "SCALAR");
  return {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", uv}, {"TANGENT", tan}}}, {"indices", idx}};
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Twice the signed area of a triangle's projection onto the engine camera's screen, for a
// camera in front of a face that looks along +z: x to the right, y up. Positive: counter-clockwise.
float screenArea(const MeshData& d, std::size_t t) {
  const Vec3 a = d.positions[d.indices[t]], b = d.positions[d.indices[t + 1]], c = d.positions[d.indices[t + 2]];
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

TEST(GltfMesh, AQuadFacingTheGltfViewerFacesTheEngineCamera) {
  GltfBuilder b;
  b.mesh("Quad", Json::array({frontQuad(b)}));
  for (const auto& [form, meshes] : {std::pair{"glb", readGltfMeshes(b.glb(), "quad.glb")},
                                     std::pair{"gltf", readGltfMeshes(bytesOf(b.gltf()), "quad.gltf")}}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].name, "Quad");
    const MeshData& d = meshes[0].data;
    ASSERT_EQ(d.positions.size(), 4u);
    EXPECT_EQ(d.positions[2], Vec3(1, 1, 0));
    // The front turns from glTF's +z to the engine's -z, where an unrotated camera looks from.
    for (const Vec3& n : d.normals) EXPECT_EQ(n, Vec3(0, 0, -1));
    // Seen by that camera, both triangles keep their counter-clockwise order.
    ASSERT_EQ(d.indices.size(), 6u);
    EXPECT_GT(screenArea(d, 0), 0);
    EXPECT_GT(screenArea(d, 3), 0);
    // v = 0 is now the bottom row: the quad's bottom edge samples the image's bottom.
    EXPECT_EQ(d.uvs[0], Vec2(0, 0));
    EXPECT_EQ(d.uvs[2], Vec2(1, 1));
    // The tangent still points along +u; with v flipped as well, the handedness keeps its sign.
    EXPECT_EQ(d.tangents[0], Vec4(1, 0, 0, 1));
    ASSERT_EQ(d.submeshes.size(), 1u);
    EXPECT_EQ(d.submeshes[0].indexCount, 6u);
    EXPECT_EQ(d.bounds.center, Vec3(0.5f, 0.5f, 0));
    EXPECT_EQ(d.bounds.size(), Vec3(1, 1, 0));
    EXPECT_FALSE(d.skinned());
  }
}

TEST(GltfMesh, DepthIsMirrored) {
  GltfBuilder b;
  const int pos = b.floats({0, 0, 0.25f, 1, 0, 0.25f, 0, 1, -0.5f}, "VEC3");
  b.mesh("", Json::array({{{"attributes", {{"POSITION", pos}}}}}));
  const MeshData d = readGltfMeshes(b.glb(), "tilt.glb").at(0).data;
  EXPECT_EQ(d.positions[0].z, -0.25f);
  EXPECT_EQ(d.positions[2].z, 0.5f);
  // No indices: the vertices in order.
  EXPECT_EQ(d.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_TRUE(d.normals.empty());
  EXPECT_TRUE(d.uvs.empty());
}

TEST(GltfMesh, EachPrimitiveIsASubmeshOverSharedStreams) {
  GltfBuilder b;
  Json withNormals = frontQuad(b);
  // The second primitive has no normals or tangents, and 8-bit normalised coordinates.
  const int pos = b.floats({0, 0, 0, 0, 0, 1, 0, 1, 1}, "VEC3");
  const int uv = b.u8({0, 0, 255, 0, 255, 255}, "VEC2", true);
  const int idx = b.u32({0, 1, 2});
  Json bare{{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"indices", idx}};
  b.mesh("Two", Json::array({withNormals, bare}));
  const MeshData d = readGltfMeshes(b.glb(), "two.glb").at(0).data;
  ASSERT_EQ(d.submeshes.size(), 2u);
  EXPECT_EQ(d.submeshes[0].firstIndex, 0u);
  EXPECT_EQ(d.submeshes[0].indexCount, 6u);
  EXPECT_EQ(d.submeshes[1].firstIndex, 6u);
  EXPECT_EQ(d.submeshes[1].indexCount, 3u);
  ASSERT_EQ(d.positions.size(), 7u);
  ASSERT_EQ(d.normals.size(), 7u);
  ASSERT_EQ(d.tangents.size(), 7u);
  // The second primitive's indices point at its own vertices.
  EXPECT_EQ(d.indices[6], 4u);
  EXPECT_EQ(d.indices[8], 6u);
  // Its normals are made from its triangle: in the plane x = 0, facing the side the triangle
  // is counter-clockwise from (glTF -x, which the mirror leaves -x).
  for (std::size_t i = 4; i < 7; ++i) EXPECT_NEAR(glm::distance(d.normals[i], Vec3(-1, 0, 0)), 0.0f, 1e-6f);
  EXPECT_EQ(d.uvs[6], Vec2(1, 0));
  EXPECT_EQ(d.uvs[4], Vec2(0, 1));
}

TEST(GltfMesh, StripsAndFansBecomeTrianglesOfOneWinding) {
  GltfBuilder b;
  const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0}, "VEC3");
  b.mesh("Strip", Json::array({{{"attributes", {{"POSITION", pos}}}, {"mode", 5}}}));
  b.mesh("Fan",
         Json::array({{{"attributes", {{"POSITION", pos}}}, {"mode", 6}, {"indices", b.u16({0, 1, 3, 2}, "SCALAR")}}}));
  const auto meshes = readGltfMeshes(b.glb(), "strips.glb");
  const MeshData& strip = meshes.at(0).data;
  ASSERT_EQ(strip.indices.size(), 9u);
  for (std::size_t t = 0; t < 9; t += 3) EXPECT_GT(screenArea(strip, t), 0) << t;
  const MeshData& fan = meshes.at(1).data;
  EXPECT_EQ(fan.indices, (std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2}));
  // Points and lines are not a mesh the engine draws.
  GltfBuilder lines;
  lines.mesh("Lines",
             Json::array({{{"attributes", {{"POSITION", lines.floats({0, 0, 0, 1, 0, 0}, "VEC3")}}}, {"mode", 1}}}));
  EXPECT_THROW(readGltfMeshes(lines.glb(), "lines.glb"), ValueError);
}

TEST(GltfMesh, SkinsBringJointsWeightsAndMirroredBindMatrices) {
  GltfBuilder b;
  // Two vertices: one on joint 0 at the origin, one shared by joint 1, whose bind pose stands
  // at glTF z = 1.
  const int pos = b.floats({0, 0, 0, 0, 0, 1, 1, 0, 1}, "VEC3");
  const int joints = b.u8({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
  const int weights = b.floats({1, 0, 0, 0, 2, 2, 0, 0, 1, 0, 0, 0}, "VEC4");
  const Mat4 bind1 = glm::translate(Mat4(1.0f), Vec3(0, 0, -1));  // inverse of standing at z = 1
  std::vector<float> ibm(32);
  const Mat4 id(1.0f);
  std::memcpy(ibm.data(), &id[0][0], 64);
  std::memcpy(ibm.data() + 16, &bind1[0][0], 64);
  const int ibmAccessor = b.floats(ibm, "MAT4");
  b.mesh("Skinned", Json::array({{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}}}));
  b.json["nodes"] = Json::array({{{"name", "Root"}},
                                 {{"name", "Tip"}, {"translation", {0, 0, 1}}},
                                 {{"name", "Body"}, {"mesh", 0}, {"skin", 0}}});
  b.json["skins"] = Json::array({{{"joints", {0, 1}}, {"inverseBindMatrices", ibmAccessor}}});
  const MeshData d = readGltfMeshes(b.glb(), "skin.glb").at(0).data;
  ASSERT_TRUE(d.skinned());
  ASSERT_EQ(d.inverseBindMatrices.size(), 2u);
  ASSERT_EQ(d.joints.size(), 3u);
  EXPECT_EQ(d.joints[1], (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(d.weights[1], Vec4(0.5f, 0.5f, 0, 0));
  // The bone now stands at the engine's z = -1: its inverse bind matrix brings that point,
  // where the mirrored vertex lies, back to the bone's origin.
  EXPECT_EQ(d.positions[1], Vec3(0, 0, -1));
  EXPECT_EQ(Vec3(d.inverseBindMatrices[1] * Vec4(d.positions[1], 1)), Vec3(0));
  EXPECT_EQ(d.inverseBindMatrices[0], Mat4(1.0f));

  // A joint beyond the skin's is a damaged file.
  GltfBuilder bad = b;
  bad.bin[static_cast<std::size_t>(bad.json["bufferViews"][1]["byteOffset"].get<int>())] = 7;
  EXPECT_THROW(readGltfMeshes(bad.glb(), "bad-skin.glb"), ValueError);
}

// ---------------------------------------------------------------- assets

class GltfAssets : public ::testing::Test {
 protected:
  GltfAssets() {
    registerPlatformTypes(reg);
    GltfBuilder b;
    b.mesh("Body", Json::array({frontQuad(b)}));
    Json door = frontQuad(b);
    b.mesh("Door", Json::array({door, door}));
    const auto glb = b.glb();
    dir.write("meshes/stove.glb", std::string(glb.begin(), glb.end()));
    GltfBuilder text;
    text.mesh("Pane", Json::array({frontQuad(text)}));
    dir.write("meshes/pane.gltf", text.gltf("pane.bin"));
    dir.write("meshes/pane.bin", std::string(text.bin.begin(), text.bin.end()));
    dir.write("meshes/outside.gltf", text.gltf("../secret.bin"));
    dir.write("secret.bin", std::string(text.bin.begin(), text.bin.end()));
    dir.write("meshes/empty.glb", "");
    engine = std::make_unique<Engine>(reg, EngineConfig{dir.path(), dir.path() / "data"});
    registerGltfMeshKinds(engine->assets());
  }
  AssetDatabase& assets() { return engine->assets(); }
  TypeRegistry reg;
  test::TempDir dir;
  std::unique_ptr<Engine> engine;
};

TEST_F(GltfAssets, AFileIsItsFirstMeshAndAPartIsTheMeshOfThatName) {
  auto first = assets().load<Mesh>("meshes/stove");
  auto door = assets().load<Mesh>("meshes/stove#Door");
  auto body = assets().load<Mesh>("meshes/stove#Body");
  ASSERT_TRUE(first && door && body);
  EXPECT_EQ(first, body);
  EXPECT_EQ(door->name, "Door");
  EXPECT_EQ(door->data().submeshes.size(), 2u);
  EXPECT_EQ(body->data().submeshes.size(), 1u);
  EXPECT_NE(door->id(), body->id());
  EXPECT_EQ(assets().load<Mesh>("meshes/stove#Door"), door);  // cached
  // A .gltf with its buffer in a file beside it.
  auto pane = assets().load<Mesh>("meshes/pane#Pane");
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->data().positions.size(), 4u);
  // No such file: nothing, as for every kind.
  EXPECT_EQ(assets().load<Mesh>("meshes/none#Door"), nullptr);
}

TEST_F(GltfAssets, ABadNameOrFileIsAnErrorNamingIt) {
  struct Case {
    const char* path;
    const char* says;
  };
  for (const Case& c : {Case{"meshes/stove#Lid", "no mesh named \"Lid\""}, Case{"meshes/stove#", "bad part name"},
                        Case{"meshes/stove#a#b", "bad part name"}, Case{"meshes/../stove#Door", "relative segment"},
                        Case{"meshes/outside", "outside.gltf"}, Case{"meshes/empty", "empty.glb"}}) {
    SCOPED_TRACE(c.path);
    try {
      (void)assets().load<Mesh>(c.path);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Kinds without parts keep a "#" in the file name.
  dir.write("models/a#b.json", R"({"name": "x"})");
  EXPECT_NE(assets().load<SceneTemplate>("models/a#b"), nullptr);
}

// ---------------------------------------------------------------- damaged files

TEST(GltfMeshDamaged, EveryTruncationIsAnErrorNamingTheFile) {
  GltfBuilder b;
  b.mesh("Quad", Json::array({frontQuad(b)}));
  const auto glb = b.glb();
  const std::string gltf = b.gltf();
  for (std::size_t n = 0; n < glb.size(); ++n) {
    try {
      (void)readGltfMeshes(std::span(glb.data(), n), "cut.glb");
      ADD_FAILURE() << "a file cut at " << n << " bytes was read";
    } catch (const ValueError& e) {
      ASSERT_NE(std::string(e.what()).find("cut.glb"), std::string::npos) << e.what();
    }
  }
  for (std::size_t n = 0; n < gltf.size(); n += 7) {
    EXPECT_THROW((void)readGltfMeshes(bytesOf(gltf.substr(0, n)), "cut.gltf"), ValueError) << n;
  }
}

TEST(GltfMeshDamaged, BadAccessorsAndCountsAreRefusedBeforeReading) {
  struct Case {
    const char* name;
    std::function<void(GltfBuilder&)> spoil;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"count beyond the view", [](GltfBuilder& b) { b.json["accessors"][0]["count"] = 5; }, "outside"},
      {"huge count", [](GltfBuilder& b) { b.json["accessors"][0]["count"] = 1ull << 40; }, "at most"},
      {"offset beyond the buffer", [](GltfBuilder& b) { b.json["bufferViews"][0]["byteOffset"] = 1 << 20; }, "outside"},
      {"view beyond the buffer", [](GltfBuilder& b) { b.json["bufferViews"][0]["byteLength"] = 1 << 20; }, ""},
      {"stride too small", [](GltfBuilder& b) { b.json["bufferViews"][0]["byteStride"] = 4; }, "stride"},
      {"no such accessor", [](GltfBuilder& b) { b.json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 99; },
       ""},
      {"positions as bytes", [](GltfBuilder& b) { b.json["accessors"][0]["componentType"] = 5121; }, "component"},
      {"index beyond the vertices",
       [](GltfBuilder& b) { b.bin[b.json["bufferViews"][4]["byteOffset"].get<std::size_t>()] = 9; }, "beyond"},
      {"indices not triangles", [](GltfBuilder& b) { b.json["accessors"][4]["count"] = 5; }, "multiple of 3"},
      {"no positions", [](GltfBuilder& b) { b.json["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
       ""},
      {"NaN position",
       [](GltfBuilder& b) {
         const float nan = std::nanf("");
         std::memcpy(b.bin.data(), &nan, 4);
       },
       "finite"},
      {"sparse",
       [](GltfBuilder& b) {
         b.json["accessors"][1]["sparse"] = {
             {"count", 1}, {"indices", {{"bufferView", 4}, {"componentType", 5123}}}, {"values", {{"bufferView", 1}}}};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GltfBuilder b;
    b.mesh("Quad", Json::array({frontQuad(b)}));
    c.spoil(b);
    try {
      (void)readGltfMeshes(b.glb(), "spoilt.glb");
      ADD_FAILURE() << "read";
    } catch (const ValueError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("spoilt.glb: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

TEST(GltfMeshDamaged, PrimitivesSharingAccessorsCannotMultiplyTheVertices) {
  // A file of a few kilobytes of vertices whose primitives all point at them.
  GltfBuilder b;
  std::vector<float> positions(3 * 1000, 0.0f);
  const int pos = b.floats(positions, "VEC3");
  Json many = Json::array();
  for (int i = 0; i < 256; ++i) many.push_back({{"attributes", {{"POSITION", pos}}}, {"mode", 5}});
  for (int m = 0; m < 20; ++m) b.mesh("M" + std::to_string(m), many);
  try {
    (void)readGltfMeshes(b.glb(), "shared.glb");
    ADD_FAILURE() << "read";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("vertices in the file"), std::string::npos) << e.what();
  }
}

TEST(GltfMeshDamaged, AContainerThatLiesAboutItsLengthsIsRefused) {
  GltfBuilder b;
  b.mesh("Quad", Json::array({frontQuad(b)}));
  const auto good = b.glb();
  auto spoil = [&](std::size_t at, std::uint32_t v) {
    auto bytes = good;
    std::memcpy(bytes.data() + at, &v, 4);
    return bytes;
  };
  for (const auto& bytes : {spoil(4, 1), spoil(8, 0xFFFFFFFFu), spoil(12, 0xFFFFFFF0u), spoil(16, 0x004E4942)}) {
    EXPECT_THROW((void)readGltfMeshes(bytes, "lies.glb"), ValueError);
  }
  auto tooLarge = good;
  tooLarge.resize(kMaxGltfFileBytes + 1);
  EXPECT_THROW((void)readGltfMeshes(tooLarge, "large.glb"), ValueError);
}

}  // namespace
}  // namespace dolvik
