// Laying out the texts of one interface screen (50 runs: button labels, titles, a few wrapped
// paragraphs, in French) once the glyph atlas holds their glyphs: the per-frame cost of text
// in the UI pass before any drawing. Beside it the first frame, which rasterises them all.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/text_layout.hpp"

namespace {

using namespace dolvik;

// Builds a fixed list of text items and times TextLayout::layout over the whole list in two ways.
// Both benchmarks take their input from screen(), so their times cover the same texts, sizes and
// rectangles. The warm one keeps a single TextLayout and lays everything out once before the timer
// starts, then checks that the atlas did not change during the timed passes. The cold one builds a
// new TextLayout for each pass, with its construction and destruction kept out of the time. An
// Item holds the string beside the run that refers to it, so the list has to outlive the layout
// calls.
struct Item {
  std::string text;
  TextRun run;
  Rect rect;
};

// Makes 40 short labels, then 10 longer paragraphs. The run texts are filled in last, once the
// list is complete.
std::vector<Item> screen() {
  const std::vector<std::string> labels = {"Voir le catalogue",
                                           "Trouver un revendeur",
                                           "Accès extranet",
                                           "Mise en situation",
                                           "Photographie",
                                           "Comparateur",
                                           "Informations",
                                           "Outils",
                                           "Showroom",
                                           "Maison 3D",
                                           "Fermer",
                                           "Valider",
                                           "Annuler",
                                           "Retour",
                                           "Paramètres",
                                           "Français",
                                           "English",
                                           "Italiano",
                                           "Español",
                                           "Déconnexion",
                                           "PUISSANCE",
                                           "RENDEMENT",
                                           "CAPACITÉ DE CHAUFFE",
                                           "Jusqu'à 120 m²",
                                           "Poêle à bois",
                                           "Poêle à granulés",
                                           "Insert",
                                           "Foyer fermé",
                                           "Coloris",
                                           "Noir",
                                           "Gris anthracite",
                                           "Blanc",
                                           "Hauteur",
                                           "Largeur",
                                           "Profondeur",
                                           "Poids",
                                           "Diamètre de buse",
                                           "Ø 150 mm",
                                           "Fiche produit",
                                           "Vue éclatée"};
  const std::vector<std::string> paragraphs = {
      "Avec la cible : posez la cible RA au sol et visez-la avec la caméra. Le modèle apparaît à sa place, à "
      "l'échelle réelle.",
      "Sans cible : le gyroscope du téléphone suffit. Le modèle se pose au sol, à l'endroit que vous regardez.",
      "Sur une photo : importez une photo de votre pièce, ajustez-la, puis placez le modèle dessus.",
      "Affichez deux modèles côte à côte, avec leurs caractéristiques, pour les comparer facilement.",
      "Découvrez le modèle dans une maison 3D meublée : promenez-vous dans les pièces, ouvrez les portes et passez "
      "du jour à la nuit.",
      "Consultez les caractéristiques du modèle affiché (puissance, rendement, dimensions…), sa fiche détaillée.",
      "Prenez une photo de la mise en situation. Elle est enregistrée dans la galerie, prête à être partagée.",
      "Réglez la taille, l'orientation, l'inclinaison et la hauteur du modèle à l'aide des curseurs.",
      "Veuillez saisir votre nom d'utilisateur et votre mot de passe.",
      "Veuillez saisir une adresse e-mail valide."};
  std::vector<Item> items;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    Item item;
    item.text = labels[i];
    // The index modulo 3 picks both the font size and the first rectangle value, so each column
    // has one size. Label 4, "Photographie", gives 4 % 3 = 1: size 30, and a rectangle starting
    // 360, 180.
    item.run.fontSize = i % 3 == 0 ? 40 : i % 3 == 1 ? 30 : 24;
    item.run.alignment = 4;
    item.rect = Rect{static_cast<float>(i % 3) * 360.0f, static_cast<float>(i) * 45.0f, 340.0f, 60.0f};
    items.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    Item item;
    item.text = paragraphs[i];
    item.run.fontSize = 28;
    item.run.alignment = 0;
    item.rect = Rect{90.0f, 200.0f + static_cast<float>(i) * 150.0f, 900.0f, 300.0f};
    items.push_back(std::move(item));
  }
  // Done only when the list has stopped growing: push_back may move the items, and a short string
  // can keep its characters inside the string object, so a view taken earlier could be left
  // dangling. Returning the vector leaves its elements where they are.
  for (Item& item : items) item.run.text = item.text;
  return items;
}

void BM_LayoutUiScreenWarm(benchmark::State& state) {
  TextLayout text;
  const std::vector<Item> items = screen();
  // An untimed pass over every item, so that the glyphs are in the atlas before the loop starts.
  for (const Item& item : items) text.layout(item.run, item.rect);
  // Read after the warm-up pass, as the reference for the check that follows the loop.
  const std::uint64_t revision = text.atlas().revision;
  std::size_t quads = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports the quads of one screen and not a total that
    // grows with the iterations.
    quads = 0;
    for (const Item& item : items) quads += text.layout(item.run, item.rect).size();
    benchmark::DoNotOptimize(quads);
  }
  // A changed revision means the timed passes altered the atlas, so the run is reported as an
  // error instead of as a warm time.
  if (text.atlas().revision != revision) state.SkipWithError("the atlas changed after warming up");
  state.counters["runs"] = static_cast<double>(items.size());
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_LayoutUiScreenWarm)->Unit(benchmark::kMicrosecond);

void BM_LayoutUiScreenCold(benchmark::State& state) {
  const std::vector<Item> items = screen();
  for (auto _ : state) {
    state.PauseTiming();
    // A new object per pass starts without the glyphs of the previous one. It is on the heap so
    // that reset() can destroy it while the timer is stopped; a plain local would be destroyed at
    // the end of the loop body, with the timer running.
    auto text = std::make_unique<TextLayout>();
    state.ResumeTiming();
    for (const Item& item : items) benchmark::DoNotOptimize(text->layout(item.run, item.rect));
    state.PauseTiming();
    text.reset();
    // The timer must be running again when the pass ends, because the library stops it itself
    // after the last one.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayoutUiScreenCold)->Unit(benchmark::kMicrosecond);

}  // namespace
