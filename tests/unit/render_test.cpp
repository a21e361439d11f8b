// The rendering model: materials and their instances, textures from PNG files, renderer
// bounds, the headless frame and its read-back, probes and cubemaps, scene render settings.

#include <gtest/gtest.h>
#include <spng.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_database.hpp"
#include "platform/codecs/image_codec.hpp"
#include "platform/headless/headless_render_backend.hpp"
#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/light.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"
#include "platform/scene/scene_loader.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// A PNG written by libspng itself, so the decoder is checked against an independent encoder.
// `rows` run top to bottom, as in the file.
std::string encodePng(int width, int height, std::uint8_t colorType, const std::vector<std::uint8_t>& rows,
                      const spng_trns* trns = nullptr) {
  // Everything from here to the free calls runs without an early return, so a failed encode still
  // releases the context and the buffer.
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Sends the output to a memory buffer held by libspng instead of a stream. It has to be set
  // before encoding starts.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  // With 8 bits per sample each channel takes one byte, so `rows` must hold width * height *
  // channels bytes with no padding or filter bytes. A 2 x 2 RGB image needs 12.
  ihdr.bit_depth = 8;
  ihdr.color_type = colorType;
  spng_set_ihdr(ctx, &ihdr);
  // The setter takes a non-const pointer, hence the local copy of the caller's chunk. It must come
  // before the encode call, because tRNS is written ahead of the image data.
  if (trns) {
    spng_trns t = *trns;
    spng_set_trns(ctx, &t);
  }
  // SPNG_FMT_PNG says that `rows` is already in the layout the header describes, so nothing is
  // converted. The finalize flag also writes the closing IEND chunk, which the truncation cases
  // later cut off.
  const int err = spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t len = 0;
  int bufErr = 0;
  void* buf = spng_get_png_buffer(ctx, &len, &bufErr);
  // The bytes are copied out before the buffer is freed. A failed encode gives an empty string.
  std::string out = (err == 0 && buf) ? std::string(static_cast<const char*>(buf), len) : std::string();
  // Fetching the buffer passes its ownership to the caller, so freeing the context would not
  // release it. If it is null, free does nothing.
  std::free(buf);
  spng_ctx_free(ctx);
  // An ASSERT macro can't be used here, since it returns void from a function that returns a
  // string. The failure is recorded and the caller goes on with the empty result.
  EXPECT_EQ(err, 0) << spng_strerror(err);
  return out;
}

// 2 x 2 RGB: top row red, green; bottom row blue, white.
std::string smallRgbPng() {
  return encodePng(2, 2, SPNG_COLOR_TYPE_TRUECOLOR, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
}

// The span only points into the string, so the string must outlive it. Passing a temporary works
// within one full expression, as in `decodePng(bytesOf(encodePng(...)))`, but storing that span
// would leave it dangling.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives each test its own type registry, temporary asset folder and lazily built engine, so no
// asset or render state carries over between tests. A test writes its files into `dir` and then
// calls `engine()`, which starts reading from that folder.
class RenderTest : public ::testing::Test {
 protected:
  // The types are registered before any engine exists, because `engine()` hands this registry to
  // the constructor and tests look up types in it directly.
  RenderTest() { registerPlatformTypes(reg); }

  // Made on first use, so that tests can write scene files (read when the engine starts) first.
  Engine& engine() {
    // Later calls return the same engine until a test resets the pointer, after which the next
    // call builds a fresh one on the same folder and registry.
    if (!engine_) {
      EngineConfig cfg;
      cfg.assetsDir = dir.path();
      engine_ = std::make_unique<Engine>(reg, cfg);
      // Asset kinds and the backend are set on this engine instance, so they are set up again for
      // every engine made here, before a test can load an asset or run a frame.
      registerImageAssetKinds(engine_->assets());
      engine_->graphics().setBackend(std::make_unique<HeadlessRenderBackend>());
    }
    return *engine_;
  }

  // Reads a field the way reflection users do, to check it against the C++ member. The object's
  // type must be registered, as the result of `typeOf` is used unchecked. An unknown field fails
  // the test and yields an empty Value instead of dereferencing null.
  Value get(Object& obj, const std::string& field) {
    const TypeInfo* t = reg.typeOf(obj);
    auto hit = t->findField(field, &obj);
    EXPECT_NE(hit.field, nullptr) << field;
    // The getter is called on the `self` that the lookup returned, not on `obj`, so the field and
    // the address it applies to stay paired.
    return hit.field ? hit.field->get(hit.self) : Value();
  }

  // Members are destroyed in reverse order, so the engine goes first while the registry and the
  // folder still exist. Keep `engine_` declared last.
  TypeRegistry reg;
  test::TempDir dir;
  std::unique_ptr<Engine> engine_;
};

using RenderMaterial = RenderTest;
using RenderTexture = RenderTest;
using RenderSkinnedBounds = RenderTest;
using RenderFrame = RenderTest;
using RenderProbe = RenderTest;

std::shared_ptr<Material> namedMaterial(const std::string& name, Color c) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->color = c;
  return m;
}

// ---------------------------------------------------------------- materials

TEST_F(RenderMaterial, InstanceLeavesTheSharedMaterialAlone) {
  // Both renderers point at this one object, so an edit that reached it would show through `b` as
  // well.
  auto wood = namedMaterial("Wood", Color::red());
  auto* a = engine().createObject("A")->addComponent<MeshRenderer>();
  auto* b = engine().createObject("B")->addComponent<MeshRenderer>();
  a->setSharedMaterial(wood);
  b->setSharedMaterial(wood);

  // The first read of `material()` clones the shared material and puts the clone in this
  // renderer's slot. The writes below go to that clone, which is why `wood` stays red and never
  // gains "_Glossiness".
  std::shared_ptr<Material> inst = a->material();
  ASSERT_NE(inst, nullptr);
  EXPECT_NE(inst, wood);
  EXPECT_EQ(inst->name, "Wood (Instance)");
  inst->color = Color(0, 0, 1);
  inst->setFloat("_Glossiness", 0.8f);

  EXPECT_EQ(wood->color, Color::red());
  EXPECT_FALSE(wood->hasProperty("_Glossiness"));
  EXPECT_EQ(b->sharedMaterial(), wood);
  // The instance is made once; from then on it is what the renderer draws with.
  EXPECT_EQ(a->material(), inst);
  EXPECT_EQ(a->sharedMaterial(), inst);
  EXPECT_EQ(get(*a, "material").asAsset(), inst);

  // A newly assigned shared material gets its own instance on the next read.
  a->setSharedMaterial(wood);
  // Assigning `wood` dropped the earlier instance from the slot, so this read clones `wood`
  // afresh. The colour is red again, not the blue written to `inst`.
  auto again = a->material();
  EXPECT_NE(again, wood);
  EXPECT_NE(again, inst);
  EXPECT_EQ(again->color, Color::red());
}

// `materials()` does for the whole slot list what `material()` does for one slot, and a renderer
// without slots yields null rather than a made-up instance.
TEST_F(RenderMaterial, EverySlotIsInstancedAndAnEmptySlotStaysEmpty) {
  auto* r = engine().createObject("A")->addComponent<MeshRenderer>();
  EXPECT_EQ(r->material(), nullptr);
  auto m0 = namedMaterial("M0", Color::red());
  auto m1 = namedMaterial("M1", Color::white());
  r->sharedMaterials = {m0, m1};
  auto all = r->materials();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name, "M0 (Instance)");
  EXPECT_EQ(all[1]->name, "M1 (Instance)");
  // Comparing the vectors compares pointers, so this proves that the second read returns the same
  // instances and doesn't clone again.
  EXPECT_EQ(r->materials(), all);
}

// Copying replaces the whole property set instead of merging: "_Old" exists only in the target and
// is gone afterwards. Name and shader are identity rather than properties, so the target keeps its
// own.
TEST_F(RenderMaterial, CopyPropertiesFromTakesEveryValueButKeepsNameAndShader) {
  auto tex = std::make_shared<Texture>(2, 2, TextureFormat::RGBA32, false);
  Material src("Unlit/Texture");
  src.name = "Source";
  src.color = Color(0.2f, 0.4f, 0.6f, 0.8f);
  src.setFloat("_Glossiness", 0.3f);
  src.setColor("_EmissionColor", Color::red());
  src.setVector("_Wind", Vec4(1, 2, 3, 4));
  src.setTexture("_MainTex", tex);
  src.setTextureScale("_MainTex", Vec2(2, 3));
  src.setTextureOffset("_MainTex", Vec2(0.5f, 0.25f));

  // A default-constructed material uses the "Standard" shader, which differs from the source's, so
  // the check below would notice a shader that was copied by mistake.
  Material dst;
  dst.name = "Target";
  dst.setFloat("_Old", 1.0f);
  dst.copyPropertiesFrom(src);

  EXPECT_EQ(dst.name, "Target");
  EXPECT_EQ(dst.shader, "Standard");
  EXPECT_EQ(dst.color, src.color);
  EXPECT_FLOAT_EQ(dst.getFloat("_Glossiness"), 0.3f);
  EXPECT_FALSE(dst.hasProperty("_Old"));
  EXPECT_EQ(dst.getColor("_EmissionColor"), Color::red());
  EXPECT_EQ(dst.getVector("_Wind"), Vec4(1, 2, 3, 4));
  // Textures are shared, not duplicated: both materials now hold the same texture object.
  EXPECT_EQ(dst.mainTexture(), tex);
  EXPECT_EQ(dst.mainTextureScale(), Vec2(2, 3));
  EXPECT_EQ(dst.mainTextureOffset(), Vec2(0.5f, 0.25f));
  // The copy is independent of the source.
  src.setFloat("_Glossiness", 0.9f);
  EXPECT_FLOAT_EQ(dst.getFloat("_Glossiness"), 0.3f);
}

// Materials accept property names unknown at compile time through the `dynamicGet` and
// `dynamicSet` hooks of their type. The test covers three outcomes of a write: true when stored,
// false when a new name gets a value of no usable kind, and a ValueError when an existing name
// gets the wrong kind.
TEST_F(RenderMaterial, NamedPropertiesThroughReflection) {
  const TypeInfo& t = reg.get<Material>();
  ASSERT_TRUE(t.dynamicGet && t.dynamicSet);
  auto m = std::make_shared<Material>();
  m->setFloat("_Glossiness", 0.5f);
  void* self = m.get();

  // "_Color" isn't a separate property here: it reads and writes the material's main `color`
  // field.
  EXPECT_TRUE(t.dynamicSet(self, "_Color", Value(Color(0, 1, 0, 1))));
  EXPECT_EQ(m->color, Color(0, 1, 0, 1));
  EXPECT_EQ(t.dynamicGet(self, "_Color")->asColor(), Color(0, 1, 0, 1));
  EXPECT_DOUBLE_EQ(t.dynamicGet(self, "_Glossiness")->asNumber(), 0.5);
  // An unknown name reads as an empty optional, not as an exception, so callers can test for a
  // property.
  EXPECT_FALSE(t.dynamicGet(self, "_Missing").has_value());

  // New names take the kind of their first value.
  EXPECT_TRUE(t.dynamicSet(self, "_Cutoff", Value(0.25)));
  EXPECT_TRUE(t.dynamicSet(self, "_Tint", Value(Color::red())));
  EXPECT_TRUE(t.dynamicSet(self, "_Wind", Value(Vec3(1, 2, 3))));
  EXPECT_FLOAT_EQ(m->getFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(m->getColor("_Tint"), Color::red());
  // A three-part vector is widened to four parts with w = 0.
  EXPECT_EQ(m->getVector("_Wind"), Vec4(1, 2, 3, 0));
  auto tex = std::make_shared<Texture>(1, 1, TextureFormat::RGB24, false);
  // The value is built from a pointer to the Asset base, so the setter must check the real type
  // itself. The rejected write below passes a Material in the same wrapper.
  EXPECT_TRUE(t.dynamicSet(self, "_MainTex", Value(std::static_pointer_cast<Asset>(tex))));
  EXPECT_EQ(m->mainTexture(), tex);
  EXPECT_EQ(t.dynamicGet(self, "_MainTex")->asAsset(), tex);

  // An existing property keeps its kind.
  EXPECT_THROW(t.dynamicSet(self, "_Glossiness", Value("shiny")), ValueError);
  // A Material is an asset too, but "_MainTex" holds a texture, so the kind check has to look past
  // the common base type.
  EXPECT_THROW(t.dynamicSet(self, "_MainTex", Value(std::static_pointer_cast<Asset>(namedMaterial("X", {})))),
               ValueError);
  // Text matches no property kind. As the name is new there is no kind to violate, so the call
  // reports false and creates nothing.
  EXPECT_FALSE(t.dynamicSet(self, "_Label", Value("text")));
  EXPECT_FALSE(m->hasProperty("_Label"));
}

// ---------------------------------------------------------------- material files

TEST_F(RenderMaterial, FileLoadsEveryKindOfProperty) {
  // Files go in before the first `engine()` call. Asset paths leave out the extension, so this
  // file loads as "textures/wood".
  dir.write("textures/wood.png", smallRgbPng());
  // The main colour is given twice on purpose: "color" is half-transparent red and "_Color" is
  // green. The check below expects green, so the entry in the map wins.
  dir.write("materials/Oak.mat.json", R"({
    "shader": "Legacy Shaders/Diffuse", "color": "#FF000080",
    "floats": {"_Glossiness": 0.75}, "colors": {"_EmissionColor": [0, 0, 1], "_Color": [0, 1, 0, 1]},
    "vectors": {"_Wind": [1, 2, 3, 4]}, "textures": {"_MainTex": "textures/wood", "_BumpMap": null},
    "tiling": {"_MainTex": [2, 2]}, "offsets": {"_MainTex": [0.5, 0]}
  })");
  auto m = engine().assets().load<Material>("materials/Oak");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Oak");
  EXPECT_EQ(m->shader, "Legacy Shaders/Diffuse");
  EXPECT_EQ(m->color, Color(0, 1, 0, 1));  // "_Color" among the colours is the main colour
  EXPECT_FLOAT_EQ(m->getFloat("_Glossiness"), 0.75f);
  EXPECT_EQ(m->getColor("_EmissionColor"), Color(0, 0, 1, 1));
  EXPECT_EQ(m->getVector("_Wind"), Vec4(1, 2, 3, 4));
  ASSERT_NE(m->mainTexture(), nullptr);
  // Loading the same path again returns the same object, so the material and direct loads share
  // one texture.
  EXPECT_EQ(m->mainTexture(), engine().assets().load<Texture>("textures/wood"));
  // An explicit null still declares the property. `hasProperty` tells a slot that was set to no
  // texture from one that was never mentioned, whereas `getTexture` returns null here.
  EXPECT_TRUE(m->hasProperty("_BumpMap"));
  EXPECT_EQ(m->getTexture("_BumpMap"), nullptr);
  EXPECT_EQ(m->mainTextureScale(), Vec2(2, 2));
  EXPECT_EQ(m->mainTextureOffset(), Vec2(0.5f, 0));
}

// One malformed material file and the text its error has to contain. `name` becomes the test's
// suffix, so it must be unique and limited to letters, digits and underscores.
struct BadMaterialCase {
  const char* name;
  const char* json;
  const char* mentions;  // the key path the error names
};

// The fixture already derives from the test base class, so parameters are added through the
// interface class instead of a second test base.
class RenderMaterialFileErrors : public RenderTest, public ::testing::WithParamInterface<BadMaterialCase> {};

TEST_P(RenderMaterialFileErrors, NameTheFileAndTheKey) {
  dir.write("materials/Bad.mat.json", GetParam().json);
  try {
    engine().assets().load<Material>("materials/Bad");
    // Reached only if the load succeeded. An exception of another type isn't caught below and
    // fails the test as well, so the error type is part of the check.
    FAIL() << "loaded a bad material";
  } catch (const ValueError& e) {
    const std::string what = e.what();
    // Messages are matched by fragment, so their wording may change as long as the file name and
    // the key path remain.
    EXPECT_NE(what.find("Bad.mat.json"), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().mentions), std::string::npos) << what;
  }
}

// Each entry breaks a single rule, so the reported key can't come from a different mistake. The
// last two have no key to point at, as the document isn't an object or doesn't parse, so they look
// for a word of the message instead.
INSTANTIATE_TEST_SUITE_P(
    Render, RenderMaterialFileErrors,
    ::testing::Values(
        BadMaterialCase{"unknownKey", R"({"shader": "Standard", "glow": 1})", "glow"},
        BadMaterialCase{"floatNotANumber", R"({"floats": {"_Glossiness": "high"}})", "floats._Glossiness"},
        BadMaterialCase{"shortColor", R"({"colors": {"_Tint": [1, 0]}})", "colors._Tint"},
        BadMaterialCase{"missingTexture", R"({"textures": {"_MainTex": "textures/none"}})", "textures._MainTex"},
        BadMaterialCase{"tilingNotAPair", R"({"tiling": {"_MainTex": [1, 1, 1]}})", "tiling._MainTex"},
        BadMaterialCase{"mapNotAnObject", R"({"vectors": [1, 2, 3, 4]})", "vectors"},
        BadMaterialCase{"notAnObject", R"([1, 2])", "JSON object"},
        BadMaterialCase{"brokenJson", R"({"shader": )", "parse"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- textures

struct PngCase {
  const char* name;
  // The colour type goes to the encoder, while `format` is what the decoder must produce. They
  // differ when a key colour adds transparency to an RGB file.
  std::uint8_t colorType;
  bool withTrns;
  TextureFormat format;
};

// Decoding needs neither the engine nor the asset folder, so this suite skips the shared fixture.
class RenderTexturePng : public ::testing::TestWithParam<PngCase> {};

TEST_P(RenderTexturePng, DecodesPixelsBottomRowFirst) {
  const PngCase& c = GetParam();
  // 3 x 2; top row: red, green, blue; bottom row: white, black, grey (as RGB).
  const std::vector<std::array<std::uint8_t, 3>> px = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                                       {255, 255, 255}, {0, 0, 0},   {128, 128, 128}};
  std::vector<std::uint8_t> rows;
  // Flattens the pixels into file order, 18 bytes for RGB and 24 for RGBA. In the RGBA case pixel
  // 1, the green one, gets alpha 0, so both transparent variants expect the same result.
  for (std::size_t i = 0; i < px.size(); ++i) {
    rows.insert(rows.end(), px[i].begin(), px[i].end());
    if (c.colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) rows.push_back(i == 1 ? 0 : 255);
  }
  spng_trns trns{};
  trns.red = 0;
  trns.green = 255;
  trns.blue = 0;  // green is the transparent key
  auto tex = decodePng(bytesOf(encodePng(3, 2, c.colorType, rows, c.withTrns ? &trns : nullptr)), "test.png");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width, 3);
  EXPECT_EQ(tex->height, 2);
  EXPECT_EQ(tex->format, c.format);
  // Six pixels at three or four channels give 18 or 24 bytes, which also shows that rows carry no
  // padding.
  EXPECT_EQ(tex->pixels.size(), 3u * 2u * static_cast<std::size_t>(tex->channels()));
  // `getPixel` counts y from the bottom, so the first row of the file is y = 1 in this two-row
  // image.
  EXPECT_EQ(tex->getPixel(0, 1), Color(1, 0, 0, 1));  // top left of the image
  EXPECT_EQ(tex->getPixel(2, 1), Color(0, 0, 1, 1));
  EXPECT_EQ(tex->getPixel(0, 0), Color(1, 1, 1, 1));  // bottom left
  EXPECT_NEAR(tex->getPixel(2, 0).r, 128.0f / 255.0f, 1e-6f);
  // Pixel (1, 1) is the green one in the top row. Its alpha comes from the fourth byte in one case
  // and from the key colour in another, and plain RGB reads as opaque.
  EXPECT_FLOAT_EQ(tex->getPixel(1, 1).a, c.format == TextureFormat::RGBA32 ? 0.0f : 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Render, RenderTexturePng,
    ::testing::Values(PngCase{"rgb", SPNG_COLOR_TYPE_TRUECOLOR, false, TextureFormat::RGB24},
                      PngCase{"rgba", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false, TextureFormat::RGBA32},
                      PngCase{"rgbWithKeyColour", SPNG_COLOR_TYPE_TRUECOLOR, true, TextureFormat::RGBA32}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderTexture, DamagedImagesAreRejected) {
  const std::string good = smallRgbPng();
  // Keeps the cuts below meaningful: subtracting 20 from a shorter size could wrap around or leave
  // no image data to cut.
  ASSERT_GT(good.size(), 40u);
  // The cut points follow the PNG layout. The signature is 8 bytes and the header chunk ends at
  // byte 33, so 20 falls inside it. The closing chunk is 12 bytes, so removing 12 drops just that
  // chunk, and removing 20 also takes 8 bytes from the chunk before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"signatureOnly", good.substr(0, 8)},
      {"cutInHeader", good.substr(0, 20)},
      {"cutInImageData", good.substr(0, good.size() - 20)},
      {"withoutEnd", good.substr(0, good.size() - 12)},
      {"garbage", std::string(200, '\x5a')},
      {"textFile", "{\"not\": \"a png\"}"},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_THROW(decodePng(bytesOf(bytes), name), ValueError) << name;
  }
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);  // checksums fail
  EXPECT_THROW(decodePng(bytesOf(flipped), "flipped"), ValueError);
}

TEST_F(RenderTexture, AbsurdSizesAreRefused) {
  // One pixel past the limit, to test the boundary itself. Greyscale needs one byte per pixel, so
  // the row buffer has `wide` bytes.
  const int wide = kMaxTextureSize + 1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(wide), 0);
  // The file is well formed, so its width is what the decoder objects to.
  EXPECT_THROW(decodePng(bytesOf(encodePng(wide, 1, SPNG_COLOR_TYPE_GRAYSCALE, row)), "wide.png"), ValueError);
  EXPECT_THROW(Texture(0, 4, TextureFormat::RGB24, false), ValueError);
  EXPECT_THROW(Texture(4, kMaxTextureSize + 1, TextureFormat::RGB24, false), ValueError);
  Texture t(4, 2, TextureFormat::RGB24, true);
  // 4 * 2 pixels at 3 bytes each make 24. Passing true as the last argument adds nothing to the
  // pixel storage.
  EXPECT_EQ(t.pixels.size(), 24u);
}

TEST_F(RenderTexture, AssetsSpritesAndCubemapsLoadFromFiles) {
  dir.write("textures/wood.png", smallRgbPng());
  // Thirty bytes end inside the header chunk, which runs to byte 33, so the file has a valid
  // signature but no complete header.
  dir.write("textures/broken.png", smallRgbPng().substr(0, 30));
  dir.write("cubemaps/Shop.cubemap.json", R"({"size": 256})");
  dir.write("cubemaps/Bad.cubemap.json", R"({"size": 0})");
  auto tex = engine().assets().load<Texture>("textures/wood");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(get(*tex, "width").asInt(), 2);
  EXPECT_FALSE(get(*tex, "mipmaps").asBool());
  EXPECT_TRUE(reg.get<Texture>().findField("width")->readOnly);

  auto sprite = engine().assets().load<Sprite>("textures/wood");
  ASSERT_NE(sprite, nullptr);
  // The same PNG path serves two asset types. The sprite wraps the texture that is already loaded,
  // and its rectangle spans the full image in pixels.
  EXPECT_EQ(sprite->texture, tex);
  EXPECT_EQ(sprite->rect, (Rect{0, 0, 2, 2}));

  auto cube = engine().assets().load<Cubemap>("cubemaps/Shop");
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->size, 256);

  // Damaged files surface as ValueError through the asset database too, and not as a null asset.
  EXPECT_THROW(engine().assets().load<Texture>("textures/broken"), ValueError);
  EXPECT_THROW(engine().assets().load<Cubemap>("cubemaps/Bad"), ValueError);
}

// ---------------------------------------------------------------- bounds

struct BoundsCase {
  const char* name;
  // The parent's pose and the child's offset are the inputs, with angles in degrees. `center` and
  // `size` are the expected axis-aligned box in world space.
  Vec3 parentPosition;
  Vec3 parentEuler;
  Vec3 parentScale;
  Vec3 childPosition;
  const char* mesh;
  Vec3 center;
  Vec3 size;
};

class RenderBounds : public RenderTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(RenderBounds, FollowTheWorldTransform) {
  const BoundsCase& c = GetParam();
  SceneObject* parent = engine().createObject("Parent");
  // The renderer sits on a child with only an offset of its own, so rotation and scale can reach
  // the bounds only through the parent.
  parent->setLocalPose(c.parentPosition, math::euler(c.parentEuler), c.parentScale);
  SceneObject* child = engine().createObject("Child", parent);
  child->setLocalPosition(c.childPosition);
  auto* r = child->addComponent<MeshRenderer>();
  r->setMesh(c.mesh);
  const Bounds b = r->bounds();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b.center[i], c.center[i], 1e-4f) << "center " << i;
    EXPECT_NEAR(b.size()[i], c.size[i], 1e-4f) << "size " << i;
  }
}

// Half the diagonal of a unit square. A unit cube turned 45 degrees about y reaches 0.5 * cos 45 +
// 0.5 * sin 45 = 0.7071 from its centre in x and z, so its box is 1.4142 wide.
const float kDiag = 0.70710678f;

// In the first case the child's offset (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z
// to (0, 2, 0) and moved by (1, 2, 3) to (1, 4, 3). The scaled size (2, 1, 1) turns into (1, 2,
// 1). Applying rotation before scale would give different numbers. The last case falls back to a
// zero-sized box at the object's position.
INSTANTIATE_TEST_SUITE_P(
    Render, RenderBounds,
    ::testing::Values(
        BoundsCase{"cubeScaledThenRotated", {1, 2, 3}, {0, 0, 90}, {2, 1, 1}, {1, 0, 0}, "cube", {1, 4, 3}, {1, 2, 1}},
        BoundsCase{"cubeTurnedFortyFive",
                   {0, 0, 0},
                   {0, 45, 0},
                   {1, 1, 1},
                   {0, 0, 0},
                   "cube",
                   {0, 0, 0},
                   {2 * kDiag, 1, 2 * kDiag}},
        BoundsCase{"planeIsTenByTen", {0, 1, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, "plane", {0, 1, 0}, {10, 0, 10}},
        BoundsCase{"quadStandsUp", {0, 0, 0}, {0, 0, 0}, {3, 3, 3}, {0, 0, 0}, "quad", {0, 0, 0}, {3, 3, 0}},
        BoundsCase{"sphereUpsideDown", {0, 0, 5}, {180, 0, 0}, {1, 1, 1}, {0, 1, 0}, "sphere", {0, -1, 5}, {1, 1, 1}},
        BoundsCase{
            "meshAssetWithoutBounds", {4, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, "models/t480", {4, 0, 0}, {0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderSkinnedBounds, FollowTheBones) {
  SceneObject* body = engine().createObject("Body");
  SceneObject* hips = engine().createObject("Hips", body);
  SceneObject* hand = engine().createObject("Hand", hips);
  hips->setLocalPosition({0, 1, 0});
  hand->setLocalPosition({0.3f, 0, 0});
  auto* r = body->addComponent<SkinnedMeshRenderer>();
  // `localBounds` is measured from the root bone, not from the renderer's object. With the hips at
  // y = 1 the unit box spans y from 0.5 to 1.5.
  r->rootBone = hips;
  r->bones = {hips, hand};
  r->localBounds = Bounds(Vec3{0}, Vec3{1});

  // The hand at x = 0.3 lies inside the box, so the bones add nothing yet and the box alone sets
  // the limits.
  Bounds b = r->bounds();
  EXPECT_NEAR(b.min().y, 0.5f, 1e-5f);
  EXPECT_NEAR(b.max().x, 0.5f, 1e-5f);

  hand->setLocalPosition({2, 0.5f, 0});  // out of the box
  // The hand is now at (2, 1.5, 0) in the world. The bounds are the union of the box and the bone
  // positions, so max x grows to 2 while min x stays at the box's -0.5.
  b = r->bounds();
  EXPECT_NEAR(b.max().x, 2.0f, 1e-5f);
  EXPECT_NEAR(b.max().y, 1.5f, 1e-5f);
  EXPECT_NEAR(b.min().x, -0.5f, 1e-5f);

  body->setPosition({10, 0, 0});  // everything moves together
  b = r->bounds();
  EXPECT_NEAR(b.min().x, 9.5f, 1e-5f);
  EXPECT_NEAR(b.max().x, 12.0f, 1e-5f);

  // `hand` dangles after this call and must not be used again. The test leaves `r->bones` as it
  // was, so `bounds()` has to cope with the lost entry and falls back to the box, 10 + 0.5.
  engine().destroyImmediate(hand);  // a lost bone no longer counts
  b = r->bounds();
  EXPECT_NEAR(b.max().x, 10.5f, 1e-5f);
}

// ---------------------------------------------------------------- the frame

struct CameraSetup {
  // Lower depths are drawn first, and equal depths follow the order in which the cameras were
  // enabled.
  float depth;
  ClearFlags clear;
  Color background;
  // Defaults to true so that the table only spells it out for the camera that is switched off.
  bool enabled = true;
};

struct ClearCase {
  const char* name;
  // Cameras are created in this order, which is what decides between equal depths.
  std::vector<CameraSetup> cameras;
  bool skybox;  // a green skybox material
  std::array<std::uint8_t, 3> rgb;
};

class RenderFrameClear : public RenderTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(RenderFrameClear, ComesFromTheLastCameraThatClears) {
  const ClearCase& c = GetParam();
  // The skybox is set before the frame runs, because sky cameras take their colour from the
  // settings while drawing.
  if (c.skybox) engine().graphics().settings().skybox = namedMaterial("Sky", Color(0, 1, 0, 1));
  for (const auto& setup : c.cameras) {
    auto* cam = engine().createObject("Cam")->addComponent<Camera>();
    cam->depth = setup.depth;
    cam->clearFlags = setup.clear;
    cam->backgroundColor = setup.background;
    cam->setEnabled(setup.enabled);
  }
  engine().frame(1.0 / 60);
  // A small rectangle away from the corner is enough, since clears fill the whole frame. The size
  // check after it also keeps the loop's three-byte steps within the vector.
  const auto px = engine().graphics().readPixels({10, 20, 4, 2});
  ASSERT_EQ(px.size(), 4u * 2u * 3u);
  for (std::size_t i = 0; i < px.size(); i += 3) {
    EXPECT_EQ(px[i], c.rgb[0]);
    EXPECT_EQ(px[i + 1], c.rgb[1]);
    EXPECT_EQ(px[i + 2], c.rgb[2]);
  }
}

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};
// Channels are scaled by 255 on read-back: 0.2, 0.4 and 0.6 become 51, 102 and 153.
const Color kSoft{0.2f, 0.4f, 0.6f, 1};

// Later cameras overwrite earlier ones, but Depth and Nothing leave the colour alone, so red
// survives under both. A Sky camera ignores its own background: blue is listed for it, yet black
// appears when no skybox is set.
INSTANTIATE_TEST_SUITE_P(
    Render, RenderFrameClear,
    ::testing::Values(
        ClearCase{"noCamera", {}, false, {0, 0, 0}},
        ClearCase{"solid", {{0, ClearFlags::Solid, kSoft}}, false, {51, 102, 153}},
        ClearCase{"depthOnlyKeepsWhatIsBelow",
                  {{0, ClearFlags::Solid, kRed}, {1, ClearFlags::Depth, kBlue}},
                  false,
                  {255, 0, 0}},
        ClearCase{"nothingKeepsWhatIsBelow",
                  {{0, ClearFlags::Solid, kRed}, {1, ClearFlags::Nothing, kBlue}},
                  false,
                  {255, 0, 0}},
        ClearCase{
            "higherDepthDrawsLater", {{1, ClearFlags::Solid, kRed}, {0, ClearFlags::Solid, kBlue}}, false, {255, 0, 0}},
        ClearCase{"sameDepthInEnableOrder",
                  {{0, ClearFlags::Solid, kRed}, {0, ClearFlags::Solid, kBlue}},
                  false,
                  {0, 0, 255}},
        ClearCase{
            "skyWithoutSkyboxIsBlack", {{0, ClearFlags::Solid, kRed}, {1, ClearFlags::Sky, kBlue}}, false, {0, 0, 0}},
        ClearCase{"skyShowsTheSkybox", {{0, ClearFlags::Sky, kRed}}, true, {0, 255, 0}},
        ClearCase{"disabledCameraDoesNotDraw",
                  {{0, ClearFlags::Solid, kRed}, {1, ClearFlags::Solid, kBlue, false}},
                  false,
                  {255, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderFrame, RecordsCamerasInDrawingOrder) {
  // The overlay is created first but has the higher depth, so a list in creation order would fail
  // the checks below.
  auto* overlay = engine().createObject("Overlay")->addComponent<Camera>();
  auto* main = engine().createObject("Main")->addComponent<Camera>();
  auto* hidden = engine().createObject("Hidden")->addComponent<Camera>();
  overlay->depth = 5;
  main->depth = -1;
  // Switches off the object rather than the camera component. Either one keeps a camera out of the
  // frame.
  hidden->object().setActive(false);
  engine().frame(1.0 / 60);
  // Casting to a reference throws if another backend is installed, so the test stops there instead
  // of reading through a null pointer.
  auto& headless = dynamic_cast<HeadlessRenderBackend&>(*engine().graphics().backend());
  const auto& f = headless.lastFrame();
  ASSERT_EQ(f.cameras.size(), 2u);
  EXPECT_EQ(f.cameras[0], main);
  EXPECT_EQ(f.cameras[1], overlay);
  // Counted per frame, not per camera: two cameras drew, and the count is one.
  EXPECT_EQ(engine().graphics().framesRendered(), 1u);
}

TEST_F(RenderFrame, ReadPixelsCoversTheAreaOfTheLatestFrame) {
  EXPECT_THROW((void)engine().graphics().readPixels({0, 0, 1, 1}), ValueError);  // nothing rendered yet
  auto* cam = engine().createObject("Cam")->addComponent<Camera>();
  cam->clearFlags = ClearFlags::Solid;
  cam->backgroundColor = kRed;
  engine().frame(1.0 / 60);
  const Screen& screen = engine().input().screen();
  const auto w = static_cast<float>(screen.width());
  const auto h = static_cast<float>(screen.height());
  const auto full = engine().graphics().readPixels({0, 0, w, h});
  EXPECT_EQ(full.size(), static_cast<std::size_t>(screen.width()) * static_cast<std::size_t>(screen.height()) * 3u);
  // The last pixel is red, stored as 255, 0, 0. So the final byte is its blue channel and the
  // third from the end its red one.
  EXPECT_EQ(full.back(), 0);
  EXPECT_EQ(full[full.size() - 3], 255);

  // The next frame's colour shows, not a stale copy.
  cam->backgroundColor = kBlue;
  engine().frame(1.0 / 60);
  const auto corner = engine().graphics().readPixels({w - 1, h - 1, 1, 1});
  EXPECT_EQ(corner, (std::vector<std::uint8_t>{0, 0, 255}));
  // An empty rectangle gives an empty result, not an error.
  EXPECT_TRUE(engine().graphics().readPixels({5, 5, 0, 0}).empty());

  // The rectangles stick out on the left, on the right and past the last row. An area that isn't
  // wholly on screen is refused rather than clipped, so callers never get fewer pixels than they
  // asked for.
  for (Rect outside : {Rect{-1, 0, 2, 2}, Rect{0, 0, w + 1, 1}, Rect{0, h - 1, 1, 2}}) {
    EXPECT_THROW((void)engine().graphics().readPixels(outside), ValueError);
  }
}

TEST_F(RenderFrame, ListsWhatCamerasCanDraw) {
  auto* on = engine().createObject("Stove")->addComponent<MeshRenderer>();
  on->setMesh("cube");
  auto* off = engine().createObject("Hidden")->addComponent<MeshRenderer>();
  off->setMesh("cube");
  off->setEnabled(false);
  auto* light = engine().createObject("Sun")->addComponent<Light>();
  // The lists reflect the current state even before a frame is drawn, and a disabled renderer is
  // left out although its object is active.
  EXPECT_EQ(engine().graphics().renderers(), std::vector<Renderer*>{on});
  EXPECT_EQ(engine().graphics().lights(), std::vector<Light*>{light});
  EXPECT_DOUBLE_EQ(get(*light, "intensity").asNumber(), 1.0);
  engine().frame(1.0 / 60);
  auto& headless = dynamic_cast<HeadlessRenderBackend&>(*engine().graphics().backend());
  EXPECT_EQ(headless.lastFrame().renderers, 1u);
  // Unlike `destroyImmediate`, this is followed by a frame before the list is checked, so the
  // removal is complete by then. `on` must not be used afterwards.
  on->object().destroy();
  engine().frame(1.0 / 60);
  EXPECT_TRUE(engine().graphics().renderers().empty());
}

// ---------------------------------------------------------------- probes and cubemaps

TEST_F(RenderProbe, CountsRendersPerProbe) {
  auto* a = engine().createObject("ProbeA")->addComponent<ReflectionProbe>();
  auto* b = engine().createObject("ProbeB")->addComponent<ReflectionProbe>();
  const TypeInfo& t = reg.get<ReflectionProbe>();
  // Goes through the type's method table by name, the path that reflection callers take, with an
  // empty argument list.
  t.invoke(a, "RenderProbe", {});
  t.invoke(a, "RenderProbe", {});
  t.invoke(b, "RenderProbe", {});
  EXPECT_EQ(get(*a, "renders").asInt(), 2);
  EXPECT_EQ(b->renders, 1u);
  EXPECT_TRUE(t.findField("renders")->readOnly);
  EXPECT_DOUBLE_EQ(get(*a, "intensity").asNumber(), 1.0);

  b->setEnabled(false);
  // A disabled probe refuses the call and leaves its counter unchanged, so `renders` counts
  // completed renders and not requests.
  EXPECT_FALSE(b->renderProbe());
  EXPECT_EQ(b->renders, 1u);
}

TEST_F(RenderProbe, CameraRendersIntoCubemapFaces) {
  auto* cam = engine().createObject("ProbeCam")->addComponent<Camera>();
  auto cube = std::make_shared<Cubemap>();
  cube->size = 128;
  EXPECT_TRUE(cam->renderToCubemap(cube));
  // Without a mask all six faces are rendered: 63 is 0b111111, one bit per face.
  EXPECT_EQ(cube->lastFaceMask, 63);
  EXPECT_TRUE(cam->renderToCubemap(cube, 0b000101));
  EXPECT_EQ(cube->renders, 2u);
  // The mask describes the latest render only. It is replaced, not merged with the earlier 63.
  EXPECT_EQ(cube->lastFaceMask, 0b000101);
  // With no face selected or no target there is nothing to render, so both calls return false and
  // the counter stays at 2.
  EXPECT_FALSE(cam->renderToCubemap(cube, 0));
  EXPECT_FALSE(cam->renderToCubemap(nullptr));
  EXPECT_EQ(cube->renders, 2u);
}

// ---------------------------------------------------------------- scene render settings

class RenderSceneSettings : public RenderTest {
 protected:
  RenderSceneSettings() {
    // The base class has already created the folder, and no engine exists yet, so these files are
    // in place when it starts. "Bad" is listed here, but the test that needs it writes its file.
    dir.write("scenes/build.json", R"({"scenes": ["Shop", "Plain", "Bad"]})");
    dir.write("materials/Sky.mat.json", R"({"shader": "Skybox/Procedural", "color": [0.2, 0.4, 0.6, 1]})");
    dir.write("cubemaps/Shop.cubemap.json", R"({"size": 128})");
    dir.write("scenes/Shop.json", R"({
      "render": {"reflectionIntensity": 0.25, "skybox": {"asset": "materials/Sky"},
                 "customReflection": {"asset": "cubemaps/Shop"}, "ambientLight": [0.1, 0.2, 0.3, 1]},
      "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"clearFlags": "sky"}}]},
        {"name": "Stove", "components": [{"type": "MeshRenderer", "fields": {
            "localBounds": {"center": [0, 1, 0], "size": [2, 2, 2]}, "mesh": "cube",
            "sharedMaterials": [{"asset": "materials/Sky"}]}}]}
      ]})");
    // Has no "render" block, so loading it must bring the defaults back.
    dir.write("scenes/Plain.json", R"({"objects": []})");
  }
};

TEST_F(RenderSceneSettings, AreTakenFromTheActiveSceneAndResetByTheNext) {
  engine().loadSceneNow("Shop");
  // A reference to the live settings, used again after the second load below. A scene change is
  // expected to update this object in place.
  const RenderSettings& s = engine().graphics().settings();
  EXPECT_FLOAT_EQ(s.reflectionIntensity, 0.25f);
  ASSERT_NE(s.skybox, nullptr);
  EXPECT_EQ(s.skybox->name, "Sky");
  ASSERT_NE(s.customReflection, nullptr);
  EXPECT_EQ(s.customReflection->size, 128);
  EXPECT_EQ(s.ambientLight, Color(0.1f, 0.2f, 0.3f, 1));

  // Data-given bounds win over the primitive's, whatever order the fields come in.
  auto* stove = engine().find("Stove")->getComponent<MeshRenderer>();
  EXPECT_EQ(stove->mesh(), "cube");
  // The cube primitive would give size 1 around the origin. "localBounds" comes before "mesh" in
  // the file, so applying the mesh must not overwrite it.
  EXPECT_NEAR(stove->bounds().size().x, 2.0f, 1e-6f);
  EXPECT_NEAR(stove->bounds().center.y, 1.0f, 1e-6f);
  // Both the skybox and the stove name "materials/Sky", and one path yields one shared object.
  EXPECT_EQ(stove->sharedMaterial(), s.skybox);

  engine().frame(1.0 / 60);  // the sky camera shows the scene's skybox
  EXPECT_EQ(engine().graphics().readPixels({0, 0, 1, 1}), (std::vector<std::uint8_t>{51, 102, 153}));

  engine().loadSceneNow("Plain");
  EXPECT_FLOAT_EQ(s.reflectionIntensity, 1.0f);
  EXPECT_EQ(s.skybox, nullptr);
  EXPECT_EQ(s.customReflection, nullptr);
  EXPECT_EQ(s.ambientLight, RenderSettings{}.ambientLight);
}

TEST_F(RenderSceneSettings, BadValuesFailTheLoadAndLeaveDefaults) {
  // Each pair holds a "render" block with one mistake and the key the error must name. The third
  // has the right type but a value out of range.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"fog": true})", "fog"},
      {R"({"reflectionIntensity": "bright"})", "reflectionIntensity"},
      {R"({"reflectionIntensity": 3})", "reflectionIntensity"},
      {R"({"skybox": {"asset": "materials/None"}})", "skybox"},
      {R"({"ambientLight": [1, 1]})", "ambientLight"},
  };
  for (const auto& [render, key] : cases) {
    dir.write("scenes/Bad.json", R"({"render": )" + render + R"(, "objects": []})");
    engine_.reset();  // scene files are cached per engine
    // Loads a scene with non-default values first. Otherwise the checks after the failure would
    // pass even if the bad load had left the settings untouched.
    engine().loadSceneNow("Shop");
    try {
      engine().loadSceneNow("Bad");
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << render;
    } catch (const SceneError& e) {
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
    // The failed load must not leave Shop's 0.25 and skybox behind: the settings return to 1 and
    // null although no new scene took over.
    EXPECT_FLOAT_EQ(engine().graphics().settings().reflectionIntensity, 1.0f) << render;
    EXPECT_EQ(engine().graphics().settings().skybox, nullptr) << render;
  }
}

}  // namespace
}  // namespace dolvik
