/*
 * Turns a product group into its text key and back, and registers the fields of a catalogue record
 * for reflection. Both directions read the same table of enum names, so a key made by one is
 * understood by the other.
 */
#include "app/catalogue/models.hpp"

namespace dolvik::app {

std::string groupKey(Gamme gamme) {
  const auto i = static_cast<std::size_t>(gamme);
  const auto& names = EnumNames<Gamme>::names;
  // A value beyond the table gives an empty key instead of reading past its end.
  return i < names.size() ? std::string(names[i]) : std::string();
}

// The comparison is exact, so a key in another letter case or with extra spaces gives no group.
std::optional<Gamme> gammeOfKey(std::string_view key) {
  for (Gamme g : kAllGammes) {
    if (EnumNames<Gamme>::names[static_cast<std::size_t>(g)] == key) return g;
  }
  return std::nullopt;
}

void Models::reflect(TypeBuilder<Models>& t) {
  t.field("id", &Models::id)
      .field("nameShort", &Models::nameShort)
      .field("nameLong", &Models::nameLong)
      .field("description", &Models::description)
      .field("referenceSearch", &Models::referenceSearch)
      .field("namePrefabToLoad", &Models::namePrefabToLoad)
      .field("namePrefabInstallToLoad", &Models::namePrefabInstallToLoad)
      .field("vignettePath", &Models::vignettePath)
      .field("ficheWeb", &Models::ficheWeb)
      .field("adresseFicheWeb", &Models::adresseFicheWeb)
      .field("adressePDF", &Models::adressePDF)
      .field("adresseVueEclatePDF", &Models::adresseVueEclatePDF)
      .field("hasMultipleColor", &Models::hasMultipleColor)
      .field("hasAirButton", &Models::hasAirButton)
      .field("hasButtonHabillage", &Models::hasButtonHabillage)
      .field("hasRaccordButton", &Models::hasRaccordButton)
      .field("isPeletModel", &Models::isPeletModel)
      .field("gamme", &Models::gamme)
      .field("logoGamme", &Models::logoGamme)
      .field("colorModelVignette", &Models::colorModelVignette)
      .field("modelMaterial", &Models::modelMaterial);
}

}  // namespace dolvik::app
