/*
 * Turns .glb and .gltf files into the engine's mesh data. The registered loaders call
 * loadGltfFile, which reads the bytes for readGltfMeshes; that checks the container, lets tinygltf
 * parse it with file access limited to the file's folder, and calls readMesh for each mesh. Reader
 * checks accessors before their data is used, and one Totals object carries the size limits from
 * mesh to mesh. Positions, normals, tangents and bind matrices are mirrored in z on the way.
 * Failures are thrown as ValueError with the file's name in front.
 */
#include "platform/codecs/gltf_mesh.hpp"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/assets/asset_database.hpp"
#include "platform/core/value.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

// Written as readU32 returns it, with the file's first byte lowest: the bytes 67 6C 54 46 give
// 0x46546C67.
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;

// Puts the value together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment of p matters. The caller must make sure that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The container of a .glb, checked before the parser sees it: header, a JSON chunk first, at
// most one binary chunk, every length inside the file.
void checkGlbContainer(std::span<const std::uint8_t> bytes, const std::string& what) {
  // 12 bytes of file header and 8 of the first chunk's header; the fixed offsets read below lie
  // inside them.
  if (bytes.size() < 20) throw ValueError(what + ": truncated glTF binary header");
  if (readU32(bytes.data() + 4) != 2) throw ValueError(what + ": not glTF version 2");
  if (readU32(bytes.data() + 8) != bytes.size())
    throw ValueError(what + ": glTF binary length does not match the file");
  std::size_t at = 12;
  int chunk = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) throw ValueError(what + ": truncated glTF chunk header");
    const std::uint32_t length = readU32(bytes.data() + at);
    const std::uint32_t type = readU32(bytes.data() + at + 4);
    at += 8;
    // Compared with the bytes that are left, so nothing is added that could overflow, and `at`
    // never passes the end. A JSON chunk of 100 bytes moves it from 12 to 20 and then to 120,
    // where the next chunk header must begin.
    if (length > bytes.size() - at) throw ValueError(what + ": glTF chunk longer than the file");
    if (chunk == 0 && (type != kChunkJson || length == 0)) throw ValueError(what + ": glTF binary without JSON chunk");
    if (chunk == 1 && type != kChunkBin) throw ValueError(what + ": unexpected glTF chunk after the JSON one");
    at += length;
    ++chunk;
    if (chunk > 2) throw ValueError(what + ": more glTF chunks than JSON and binary");
  }
}

// External files of a .gltf: plain names in its folder, together at most the file limit.
struct ExternalFiles {
  fs::path folder;
  // Bytes that external files may still take. readExternal lowers it, so that many small buffers
  // are limited like one large one.
  std::uintmax_t budget = kMaxGltfFileBytes;
};

// Checks the path twice, first as it is spelled and then with links resolved. An empty folder, as
// for a mesh read from memory alone, refuses every external file.
bool insideFolder(const std::string& path, const ExternalFiles& ext) {
  if (ext.folder.empty()) return false;
  const fs::path p = fs::path(path).lexically_normal();
  const fs::path rel = p.lexically_relative(ext.folder.lexically_normal());
  // Just one part may remain below the folder: "stove.bin" passes, while "parts/stove.bin" and
  // "../stove.bin" have two parts and are refused.
  if (rel.empty() || std::distance(rel.begin(), rel.end()) != 1 || rel == ".." || rel == ".") return false;
  std::error_code ec;
  const fs::path real = fs::canonical(p, ec);
  if (ec) return false;
  const fs::path realFolder = fs::canonical(ext.folder, ec);
  // With links resolved the file must still sit directly in the real folder, so a link there that
  // points elsewhere is refused.
  return !ec && real.parent_path() == realFolder && fs::is_regular_file(real, ec);
}

bool externalExists(const std::string& path, void* user) {
  return insideFolder(path, *static_cast<ExternalFiles*>(user));
}

std::string keepPath(const std::string& path, void*) { return path; }

// Tests the folder rule itself instead of relying on an earlier call of externalExists. Messages
// name only the file, not its full path.
bool readExternal(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  auto& ext = *static_cast<ExternalFiles*>(user);
  if (!insideFolder(path, ext)) {
    if (err) *err += "external file outside the glTF file's folder: " + fs::path(path).filename().string() + "\n";
    return false;
  }
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > ext.budget) {
    if (err) *err += "external file too large or unreadable: " + fs::path(path).filename().string() + "\n";
    return false;
  }
  // Taken off before reading, so a failed read uses up budget too. With 100 bytes left, a file of
  // 60 leaves 40, and one of 50 after it is refused.
  ext.budget -= size;
  std::ifstream in(path, std::ios::binary);
  out->resize(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(out->size()))) {
    if (err) *err += "cannot read " + fs::path(path).filename().string() + "\n";
    return false;
  }
  return true;
}

bool refuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Images are materials' business: they are never decoded here.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // False would make the parser reject the whole file because of an image that the meshes do not
  // need.
  return true;
}

// ---------------------------------------------------------------- accessors

int componentBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

int componentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

// An accessor's elements, checked to lie inside their buffer.
struct View {
  const std::uint8_t* base = nullptr;
  // Bytes from the start of one element to the start of the next; larger than an element when
  // attributes are interleaved.
  std::size_t stride = 0;
  std::size_t count = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;

  // Component c of element i as a float (normalised integers scaled to 0..1 or -1..1).
  [[nodiscard]] float get(std::size_t i, int c) const {
    // No range check is made here: i must be below count and c below components. A view of no
    // elements has a null base.
    const std::uint8_t* p = base + i * stride + static_cast<std::size_t>(c * componentBytes(componentType));
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied rather than read through a float pointer, as the address need not be aligned for
        // a float.
        std::memcpy(&f, p, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? static_cast<float>(*p) / 255.0f : static_cast<float>(*p);
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<float>(static_cast<std::int8_t>(*p));
        // Signed bytes reach one step further down than up: -128 / 127 is about -1.008, so the
        // result is held at -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
      }
      default:
        return 0.0f;
    }
  }
  // An unsigned integer component (indices, joints).
  [[nodiscard]] std::uint32_t getUint(std::size_t i, int c) const {
    const std::uint8_t* p = base + i * stride + static_cast<std::size_t>(c * componentBytes(componentType));
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return *p;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default:
        return 0;
    }
  }
};

// Gives checked access to the parsed model. It keeps references to the model and to the file name,
// and its views point into the model's buffers, so both must outlive the reader and the model must
// not change meanwhile.
class Reader {
 public:
  Reader(const tinygltf::Model& model, const std::string& what) : m_(model), what_(what) {}

  [[noreturn]] void fail(const std::string& why) const { throw ValueError(what_ + ": " + why); }

  // The accessor `index`, of `type` with one of the component types allowed, at most `limit`
  // elements.
  View view(int index, const std::string& role, int type, std::initializer_list<int> componentTypes,
            std::size_t limit) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_.accessors.size())
      fail(role + ": no accessor " + std::to_string(index));
    const tinygltf::Accessor& a = m_.accessors[static_cast<std::size_t>(index)];
    const std::string where = role + " (accessor " + std::to_string(index) + ")";
    if (a.sparse.isSparse) fail(where + ": sparse accessors are not read");
    if (a.type != type) fail(where + ": wrong element type");
    if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) == componentTypes.end()) {
      fail(where + ": wrong component type");
    }
    if (a.count > limit) fail(where + ": " + std::to_string(a.count) + " elements, at most " + std::to_string(limit));
    View v;
    v.count = a.count;
    v.componentType = a.componentType;
    v.components = componentCount(type);
    v.normalized = a.normalized;
    // An empty accessor needs no buffer view, so it is accepted before the buffer checks, with a
    // null base.
    if (a.count == 0) return v;
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m_.bufferViews.size()) {
      fail(where + ": no buffer view");
    }
    const tinygltf::BufferView& bv = m_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m_.buffers.size()) fail(where + ": no buffer");
    const std::vector<unsigned char>& data = m_.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // The offset is tested first, so that the subtraction cannot wrap round.
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
      fail(where + ": buffer view outside its buffer");
    }
    const std::size_t element =
        static_cast<std::size_t>(componentBytes(a.componentType)) * static_cast<std::size_t>(v.components);
    // A stride of 0 means tightly packed elements: three floats give 12 bytes.
    v.stride = bv.byteStride == 0 ? element : bv.byteStride;
    if (v.stride < element || v.stride > 4096) fail(where + ": bad byte stride");
    // count <= limit keeps the product far from overflowing.
    if (a.byteOffset > bv.byteLength || (a.count - 1) * v.stride + element > bv.byteLength - a.byteOffset) {
      fail(where + ": elements outside their buffer view");
    }
    v.base = data.data() + bv.byteOffset + a.byteOffset;
    return v;
  }

  const tinygltf::Model& model() const { return m_; }

 private:
  const tinygltf::Model& m_;
  const std::string& what_;
};

const std::initializer_list<int> kFloat = {TINYGLTF_COMPONENT_TYPE_FLOAT};
const std::initializer_list<int> kFloatOrNormalized = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
const std::initializer_list<int> kUnsigned = {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT};

// Gives the accessor's index, or -1 when the primitive has no such attribute.
int attribute(const tinygltf::Primitive& p, const char* name) {
  auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// Mirrors z on both sides of a matrix (glTF's right-handed space to the engine's).
Mat4 mirrorZ(const Mat4& m) {
  Mat4 out = m;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Only entries with z on exactly one side change sign; the z-z entry is mirrored twice and
      // stays. A translation of 5 along z, in out[3][2], becomes -5.
      if ((c == 2) != (r == 2)) out[c][r] = -out[c][r];
    }
  }
  return out;
}

// Smooth normals of the triangles, for a primitive that brings none; the engine's faces are
// counter-clockwise from the front in a left-handed frame, so the front is -cross(b - a, c - a).
void computeNormals(MeshData& d, std::size_t firstVertex, std::size_t firstIndex) {
  for (std::size_t i = firstVertex; i < d.positions.size(); ++i) d.normals[i] = Vec3(0);
  for (std::size_t t = firstIndex; t + 2 < d.indices.size(); t += 3) {
    const Vec3 a = d.positions[d.indices[t]], b = d.positions[d.indices[t + 1]], c = d.positions[d.indices[t + 2]];
    // Left unnormalised, its length is twice the triangle's area, so larger triangles weigh more
    // in the sum. For a = (0,0,0), b = (1,0,0) and c = (0,1,0) the normal is (0,0,-1).
    const Vec3 n = -glm::cross(b - a, c - a);
    for (std::size_t k = 0; k < 3; ++k) d.normals[d.indices[t + k]] += n;
  }
  for (std::size_t i = firstVertex; i < d.positions.size(); ++i) {
    const float len = glm::length(d.normals[i]);
    // A vertex that no triangle uses, or whose normals cancel out, has length 0; it gets an upward
    // normal instead of a division by zero.
    d.normals[i] = len > 0 ? d.normals[i] / len : Vec3(0, 1, 0);
  }
}

// What the meshes read so far have taken of the file's vertex, index and bone limits.
struct Totals {
  std::size_t vertices = 0;
  std::size_t indices = 0;
  std::size_t bones = 0;
};

// The inverse bind matrices of the skin of the first node that draws mesh `meshIndex`, and
// its joint count; none when no skinned node draws it.
std::vector<Mat4> bindMatricesOf(const Reader& r, int meshIndex, std::size_t& joints, Totals& totals) {
  joints = 0;
  const tinygltf::Model& m = r.model();
  for (const tinygltf::Node& node : m.nodes) {
    if (node.mesh != meshIndex || node.skin < 0) continue;
    if (static_cast<std::size_t>(node.skin) >= m.skins.size())
      r.fail("node " + node.name + ": no skin " + std::to_string(node.skin));
    const tinygltf::Skin& skin = m.skins[static_cast<std::size_t>(node.skin)];
    if (skin.joints.empty()) r.fail("skin " + skin.name + ": no joints");
    if (skin.joints.size() > kMaxGltfJoints)
      r.fail("skin " + skin.name + ": more than " + std::to_string(kMaxGltfJoints) + " joints");
    joints = skin.joints.size();
    // Counted for each mesh, not for each skin: two meshes on one skin of 50 joints take 100
    // bones.
    totals.bones += joints;
    if (totals.bones > kMaxGltfBones) r.fail("more than " + std::to_string(kMaxGltfBones) + " bones in the file");
    // Without an accessor for the matrices every joint keeps the identity.
    std::vector<Mat4> out(joints, Mat4(1.0f));
    if (skin.inverseBindMatrices >= 0) {
      const View v = r.view(skin.inverseBindMatrices, "skin " + skin.name + " inverse bind matrices",
                            TINYGLTF_TYPE_MAT4, kFloat, kMaxGltfJoints);
      if (v.count < joints) r.fail("skin " + skin.name + ": fewer inverse bind matrices than joints");
      for (std::size_t j = 0; j < joints; ++j) {
        Mat4 b;
        // The file stores columns one after another and glm indexes the column first: element 13
        // goes to b[3][1], the y translation.
        for (int c = 0; c < 16; ++c) b[c / 4][c % 4] = v.get(j, c);
        out[j] = mirrorZ(b);
      }
    }
    return out;
  }
  return {};
}

// Works in two passes: the first checks and counts all primitives, the second copies them one
// after another into a single MeshData. The vertex streams that the mesh has stay equally long, as
// a primitive without a stream that another one has gets default values.
GltfMesh readMesh(const Reader& r, int meshIndex, Totals& totals) {
  const tinygltf::Mesh& mesh = r.model().meshes[static_cast<std::size_t>(meshIndex)];
  const std::string who = "mesh " + (mesh.name.empty() ? std::to_string(meshIndex) : "\"" + mesh.name + "\"");
  if (mesh.primitives.size() > kMaxGltfPrimitives)
    r.fail(who + ": more than " + std::to_string(kMaxGltfPrimitives) + " primitives");

  // First every primitive's accessors and counts, so that nothing is allocated for a mesh
  // whose totals are beyond the limits.
  struct Streams {
    View positions, normals, uvs, tangents, joints, weights, indices;
    bool hasNormals = false, hasUvs = false, hasTangents = false, hasSkin = false, hasIndices = false;
    std::size_t triangles = 0;
    int mode = TINYGLTF_MODE_TRIANGLES;
  };
  std::vector<Streams> prims;
  std::size_t joints = 0;
  std::vector<Mat4> bind = bindMatricesOf(r, meshIndex, joints, totals);
  std::size_t vertexTotal = 0, indexTotal = 0;
  bool anyNormals = false, anyUvs = false, anyTangents = false;
  for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
    const tinygltf::Primitive& prim = mesh.primitives[p];
    const std::string where = who + " primitive " + std::to_string(p);
    Streams s;
    // A negative mode stands for none given, which means triangles.
    s.mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
    if (s.mode != TINYGLTF_MODE_TRIANGLES && s.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        s.mode != TINYGLTF_MODE_TRIANGLE_FAN) {
      r.fail(where + ": not triangles (mode " + std::to_string(s.mode) + ")");
    }
    const int pos = attribute(prim, "POSITION");
    if (pos < 0) r.fail(where + ": no POSITION");
    s.positions = r.view(pos, where + " POSITION", TINYGLTF_TYPE_VEC3, kFloat, kMaxGltfVertices);
    const std::size_t n = s.positions.count;
    // Gives false for a missing attribute, which leaves the view empty. The count must equal that
    // of the positions because the second pass reads all streams with the same vertex number.
    auto stream = [&](const char* name, int type, std::initializer_list<int> kinds, View& out) {
      const int a = attribute(prim, name);
      if (a < 0) return false;
      out = r.view(a, where + " " + name, type, kinds, kMaxGltfVertices);
      if (out.count != n) r.fail(where + ": " + name + " count differs from POSITION");
      return true;
    };
    s.hasNormals = stream("NORMAL", TINYGLTF_TYPE_VEC3, kFloat, s.normals);
    s.hasUvs = stream("TEXCOORD_0", TINYGLTF_TYPE_VEC2, kFloatOrNormalized, s.uvs);
    s.hasTangents = stream("TANGENT", TINYGLTF_TYPE_VEC4, kFloat, s.tangents);
    // Joints and weights are read only when a skinned node draws the mesh; otherwise they are
    // ignored.
    if (joints > 0) {
      const bool j = stream("JOINTS_0", TINYGLTF_TYPE_VEC4,
                            {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, s.joints);
      const bool w = stream("WEIGHTS_0", TINYGLTF_TYPE_VEC4, kFloatOrNormalized, s.weights);
      if (j != w) r.fail(where + ": JOINTS_0 and WEIGHTS_0 come together");
      s.hasSkin = j;
    }
    // Without indices the vertices themselves are taken in order, so their number decides how many
    // triangles there are.
    std::size_t count = n;
    if (prim.indices >= 0) {
      s.indices = r.view(prim.indices, where + " indices", TINYGLTF_TYPE_SCALAR, kUnsigned, kMaxGltfIndices);
      s.hasIndices = true;
      count = s.indices.count;
    }
    if (s.mode == TINYGLTF_MODE_TRIANGLES) {
      if (count % 3 != 0) r.fail(where + ": index count is not a multiple of 3");
      s.triangles = count / 3;
    } else {
      // In a strip or fan each vertex after the second adds a triangle: 5 give 3 triangles, stored
      // as 9 indices. Fewer than 3 give none, which also keeps the unsigned subtraction from
      // wrapping.
      s.triangles = count >= 3 ? count - 2 : 0;
    }
    vertexTotal += n;
    indexTotal += s.triangles * 3;
    // Tested after each primitive, and each count is itself limited by view, so the sums stay
    // small enough not to overflow.
    if (totals.vertices + vertexTotal > kMaxGltfVertices) {
      r.fail(who + ": more than " + std::to_string(kMaxGltfVertices) + " vertices in the file");
    }
    if (totals.indices + indexTotal > kMaxGltfIndices) {
      r.fail(who + ": more than " + std::to_string(kMaxGltfIndices) + " indices in the file");
    }
    // One primitive with a stream is enough for the whole mesh to carry it.
    anyNormals |= s.hasNormals;
    anyUvs |= s.hasUvs;
    anyTangents |= s.hasTangents;
    prims.push_back(s);
  }

  totals.vertices += vertexTotal;
  totals.indices += indexTotal;
  GltfMesh out;
  out.name = mesh.name;
  MeshData& d = out.data;
  d.positions.reserve(vertexTotal);
  d.indices.reserve(indexTotal);
  if (anyNormals) d.normals.reserve(vertexTotal);
  if (anyUvs) d.uvs.reserve(vertexTotal);
  if (anyTangents) d.tangents.reserve(vertexTotal);
  if (joints > 0) {
    d.joints.reserve(vertexTotal);
    d.weights.reserve(vertexTotal);
    d.inverseBindMatrices = std::move(bind);
  }
  for (std::size_t p = 0; p < prims.size(); ++p) {
    const Streams& s = prims[p];
    const std::string where = who + " primitive " + std::to_string(p);
    // A primitive's indices count from its own first vertex; this offset makes them count from the
    // mesh's.
    const auto first = static_cast<std::uint32_t>(d.positions.size());
    const std::size_t firstIndex = d.indices.size();
    const std::size_t n = s.positions.count;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 v(s.positions.get(i, 0), s.positions.get(i, 1), -s.positions.get(i, 2));
      // Refused here, before such a value can reach the normals or the bounds.
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) r.fail(where + ": position not finite");
      d.positions.push_back(v);
      if (anyNormals) {
        // The zeros hold the place until computeNormals fills them in, once this primitive's
        // triangles are known.
        d.normals.push_back(s.hasNormals ? Vec3(s.normals.get(i, 0), s.normals.get(i, 1), -s.normals.get(i, 2))
                                         : Vec3(0));
      }
      // Turns the texture's vertical axis round: 0.25 from the file becomes 0.75.
      if (anyUvs) d.uvs.push_back(s.hasUvs ? Vec2(s.uvs.get(i, 0), 1.0f - s.uvs.get(i, 1)) : Vec2(0));
      if (anyTangents) {
        // The fourth component is reduced to a sign; 0 counts as positive.
        d.tangents.push_back(s.hasTangents ? Vec4(s.tangents.get(i, 0), s.tangents.get(i, 1), -s.tangents.get(i, 2),
                                                  s.tangents.get(i, 3) < 0 ? -1.0f : 1.0f)
                                           : Vec4(1, 0, 0, 1));
      }
      if (joints > 0) {
        // A primitive without weights in a skinned mesh follows joint 0 with full weight, which
        // these starting values express.
        std::array<std::uint16_t, 4> j{0, 0, 0, 0};
        Vec4 w(1, 0, 0, 0);
        if (s.hasSkin) {
          for (int c = 0; c < 4; ++c) {
            const std::uint32_t ji = s.joints.getUint(i, c);
            w[c] = std::max(s.weights.get(i, c), 0.0f);
            // A slot without weight may hold any joint number; it is set to 0 so that no stored
            // joint lies beyond the skin. With weight it is an error.
            if (ji >= joints) {
              if (w[c] > 0) r.fail(where + ": joint " + std::to_string(ji) + " beyond the skin's joints");
              j[static_cast<std::size_t>(c)] = 0;
            } else {
              j[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(ji);
            }
          }
          const float sum = w.x + w.y + w.z + w.w;
          // Scales the weights to a sum of 1: (1, 1, 0, 0) becomes (0.5, 0.5, 0, 0). When the sum
          // is zero or not finite, the first slot takes everything.
          w = sum > 0 && std::isfinite(sum) ? w / sum : Vec4(1, 0, 0, 0);
        }
        d.joints.push_back(j);
        d.weights.push_back(w);
      }
    }
    // Checks against this primitive's own vertices before adding the offset, as an index too large
    // could otherwise land on a neighbour's vertex. With 100 vertices before it, index 3 becomes
    // 103.
    auto index = [&](std::size_t k) -> std::uint32_t {
      const std::uint32_t i = s.hasIndices ? s.indices.getUint(k, 0) : static_cast<std::uint32_t>(k);
      if (i >= n) r.fail(where + ": index " + std::to_string(i) + " beyond its " + std::to_string(n) + " vertices");
      return first + i;
    };
    // Strips and fans are written out as separate triangles, so the result has only one layout. In
    // a strip, triangle 0 takes the corners 0, 1, 2 and triangle 1 takes 1, 3, 2.
    for (std::size_t t = 0; t < s.triangles; ++t) {
      std::uint32_t a, b, c;
      if (s.mode == TINYGLTF_MODE_TRIANGLES) {
        a = index(3 * t), b = index(3 * t + 1), c = index(3 * t + 2);
      } else if (s.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Every other triangle of a strip is turned back to keep one winding.
        a = index(t), b = index(t % 2 == 0 ? t + 1 : t + 2), c = index(t % 2 == 0 ? t + 2 : t + 1);
      } else {
        // All triangles of a fan share its first vertex: 0, 1, 2, then 0, 2, 3.
        a = index(0), b = index(t + 1), c = index(t + 2);
      }
      d.indices.insert(d.indices.end(), {a, b, c});
    }
    // Must follow the index loop, as the normals come from the triangles just added.
    if (anyNormals && !s.hasNormals) computeNormals(d, first, firstIndex);
    // Each primitive makes one submesh, even one without triangles, so submesh numbers match the
    // primitive numbers in the file.
    d.submeshes.push_back(
        Submesh{static_cast<std::uint32_t>(firstIndex), static_cast<std::uint32_t>(d.indices.size() - firstIndex)});
  }
  d.computeBounds();
  return out;
}

}  // namespace

// Tells the two formats apart by the first four bytes, not by the file's extension. The meshes
// come back in file order, on which GltfMeshFile::find relies for the first part.
std::vector<GltfMesh> readGltfMeshes(std::span<const std::uint8_t> bytes, const std::string& what,
                                     const fs::path& folder) {
  if (bytes.size() > kMaxGltfFileBytes) throw ValueError(what + ": glTF file too large");
  const bool binary = bytes.size() >= 4 && readU32(bytes.data()) == kGlbMagic;
  if (binary) checkGlbContainer(bytes, what);
  if (bytes.empty()) throw ValueError(what + ": empty glTF file");

  // The callbacks get a pointer to this object, so it must live until parsing is done.
  ExternalFiles external{folder};
  tinygltf::TinyGLTF parser;
  parser.SetImageLoader(&skipImage, nullptr);
  parser.SetFsCallbacks(tinygltf::FsCallbacks{&externalExists, &keepPath, &readExternal, &refuseWrite, &external});
  tinygltf::Model model;
  std::string err, warn;
  const auto length = static_cast<unsigned int>(bytes.size());
  const std::string base = folder.empty() ? std::string() : folder.string();
  const bool ok = binary ? parser.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), length, base)
                         : parser.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                      length, base);
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    throw ValueError(what + ": " + (err.empty() ? std::string("not a glTF file") : err));
  }
  if (model.meshes.size() > kMaxGltfMeshes)
    throw ValueError(what + ": more than " + std::to_string(kMaxGltfMeshes) + " meshes");
  Reader reader(model, what);
  std::vector<GltfMesh> out;
  out.reserve(model.meshes.size());
  // Shared by all meshes below, so that the limits hold for the file and not for each mesh.
  Totals totals;
  for (std::size_t i = 0; i < model.meshes.size(); ++i) out.push_back(readMesh(reader, static_cast<int>(i), totals));
  return out;
}

std::vector<GltfMesh> loadGltfFile(const fs::path& file) {
  const std::string what = file.string();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw ValueError("cannot read " + what);
  // Tested before the buffer is made, so an oversized file costs no memory.
  if (size > kMaxGltfFileBytes) throw ValueError(what + ": glTF file too large");
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw ValueError("cannot read " + what);
  }
  return readGltfMeshes(bytes, what, file.parent_path());
}

std::shared_ptr<Mesh> GltfMeshFile::find(std::string_view meshName) const {
  // No name means the first mesh. Where several share a name, the first of them is found, and the
  // others cannot be reached by name.
  if (meshName.empty()) return meshes.empty() ? nullptr : meshes.front();
  for (const auto& m : meshes) {
    if (m->name == meshName) return m;
  }
  return nullptr;
}

// Registers two kinds over the same files: the whole file with all its meshes, and a single mesh
// as a part of it. ".glb" is tried before ".gltf" when both exist.
void registerGltfMeshKinds(AssetDatabase& assets) {
  const std::vector<std::string> extensions{".glb", ".gltf"};
  assets.registerKind<GltfMeshFile>(extensions, [](const fs::path& file, Engine&) -> std::shared_ptr<Asset> {
    auto f = std::make_shared<GltfMeshFile>();
    for (GltfMesh& m : loadGltfFile(file)) {
      auto mesh = std::make_shared<Mesh>(std::move(m.data));
      mesh->name = std::move(m.name);
      f->meshes.push_back(std::move(mesh));
    }
    return f;
  });
  assets.registerKindWithParts<Mesh>(
      extensions,
      [](const fs::path& file, std::string_view filePath, std::string_view part,
         Engine& engine) -> std::shared_ptr<Asset> {
        // Goes through the database's cache, so that several parts of one file are read with a
        // single parse while the file stays cached.
        auto f = engine.assets().load<GltfMeshFile>(filePath);
        if (!f) throw ValueError("cannot read " + file.string());
        auto mesh = f->find(part);
        if (!mesh) {
          throw ValueError(file.string() + ": " +
                           (part.empty() ? std::string("no mesh") : "no mesh named \"" + std::string(part) + "\""));
        }
        // This is the file's own mesh object, not a copy, so the part and the file share it.
        return mesh;
      });
}

}  // namespace dolvik
