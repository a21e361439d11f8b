#pragma once
// One catalogue record and the brand groups it belongs to. Records come with the catalogue
// file (see assets/catalogue/README.md); the app only reads them, except for the localized
// `description`, which InfoModels rebuilds.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::app {

// The brand groups; a value's name is also the group's key ("mirel").
enum class Gamme { dolvik = 0, mirel = 1, ovra = 2, kesta = 3 };

inline constexpr std::array<Gamme, 4> kAllGammes{Gamme::dolvik, Gamme::mirel, Gamme::ovra, Gamme::kesta};

}  // namespace dolvik::app

namespace dolvik {
template <>
struct EnumNames<app::Gamme> {
  static constexpr std::array<std::string_view, 4> names{"dolvik", "mirel", "ovra", "kesta"};
};
}  // namespace dolvik

namespace dolvik::app {

// The group key of a brand group: "dolvik", "mirel", "ovra" or "kesta".
[[nodiscard]] std::string groupKey(Gamme gamme);
// The group named by a key, compared exactly; nothing for any other text.
[[nodiscard]] std::optional<Gamme> gammeOfKey(std::string_view key);

struct Models {
  std::int32_t id = 0;
  std::string nameShort;
  std::string nameLong;
  std::string description;
  std::string referenceSearch;
  std::string namePrefabToLoad;         // under "ModelsShowroom/"
  std::string namePrefabInstallToLoad;  // under "models/"
  std::string vignettePath;
  bool ficheWeb = false;
  std::string adresseFicheWeb;
  std::string adressePDF;           // empty: no PDF button
  std::string adresseVueEclatePDF;  // empty: no exploded-view button
  bool hasMultipleColor = false;
  bool hasAirButton = true;
  bool hasButtonHabillage = false;
  bool hasRaccordButton = true;
  bool isPeletModel = false;
  Gamme gamme = Gamme::dolvik;
  std::shared_ptr<Sprite> logoGamme;
  std::vector<Color> colorModelVignette;  // one swatch per entry of modelMaterial
  std::vector<std::shared_ptr<Material>> modelMaterial;

  static void reflect(TypeBuilder<Models>& t);
};

}  // namespace dolvik::app
