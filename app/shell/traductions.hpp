/*
 * Builds three text components from tables of rows, so that one row yields a field, its reflection
 * entry and its place in the fill loop. Each table is a macro that takes the name of another macro
 * and applies it to its (member, key) rows; the class macro expands a table three times with three
 * different helpers. TraductionsBase holds the behaviour the generated classes share: awake
 * reports the component to the scene-text state, start reads the device's language, and
 * UpdateLanguage walks forEachElement to write the texts. The language in force belongs to the
 * shared TextLookup, not to a component.
 */
#pragma once
// The static texts of the three scenes that have them. One component per scene holds one
// Text field per element and fills each from its key when the scene starts and whenever the
// user picks a language. The language code is recomputed from the system language at every
// scene start (scene_texts.hpp), so a language picked by hand lasts until then.
//
// The element tables: field name, key. Several elements may share a key.

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/object.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/ui_components.hpp"

// The first argument becomes a C++ member and its reflected name, so it must be a valid
// identifier, unique in this table. The second is only a string for the lookup: it may contain
// spaces or accents, and it may repeat. catalogue, catalogue2 and catalogue3 are three fields that
// receive one text. A number does not always mean a shared key, though: realiteaugmente2 has its
// own. Case counts too, as detailcentrer and detailCentrer are separate members. Accented keys
// such as "PARAMÈTRES" depend on the encoding this file is saved in. Every row but the last needs
// its trailing backslash.
#define DOLVIK_TEXTS_MAIN(X)                                      \
  X(voirCatalogue, "voirCatalogue")                               \
  X(voirCatalogue2, "voirCatalogue")                              \
  X(allerSurDolvik, "AllerSurDolvik")                             \
  X(rechercherRevendeur, "RechercherRevendeur")                   \
  X(accesExtranet, "accesExtranet")                               \
  X(selectionnerMarque, "selectionnerMarque")                     \
  X(selectionnerModele, "selectionnerModele")                     \
  X(voirTousLesModele, "voirTousLesModele")                       \
  X(poeleEtInsertBois, "poeleEtInsertBois")                       \
  X(poeleEtInsertGranules, "poeleEtInsertGranules")               \
  X(cheminee, "Cheminee")                                         \
  X(poeleEtInsertGaz, "poeleEtInsertGaz")                         \
  X(voirFicheDetaillee, "voirFicheDetaillee")                     \
  X(voirDocumentTechnique, "voirDocumentTechnique")               \
  X(voirVueEclatee, "voirVueEclatee")                             \
  X(catalogue, "catalogue")                                       \
  X(catalogue2, "catalogue")                                      \
  X(catalogue3, "catalogue")                                      \
  X(photographie, "photographie")                                 \
  X(photographie2, "photographie")                                \
  X(photographie3, "photographie")                                \
  X(annuler, "annuler")                                           \
  X(annuler2, "annuler")                                          \
  X(annuler3, "annuler")                                          \
  X(annuler4, "annuler")                                          \
  X(rotation90, "rotation90")                                     \
  X(etirer, "etirer")                                             \
  X(symetrie, "symetrie")                                         \
  X(all, "all")                                                   \
  X(all2, "all")                                                  \
  X(personnalisationPhotographie, "personnalisationPhotographie") \
  X(personnalisezVos, "personnalisezVos")                         \
  X(commercial, "commercial")                                     \
  X(commercial2, "commercial")                                    \
  X(societe, "societe")                                           \
  X(societe2, "societe")                                          \
  X(installerceModele, "installerceModele")                       \
  X(installer, "installer")                                       \
  X(installer2, "installer")                                      \
  X(enSituation, "enSituation")                                   \
  X(centrer, "Centrer")                                           \
  X(centrer2, "Centrer")                                          \
  X(saveorsharePhoto, "saveorsharePhoto")                         \
  X(importerPhoto, "importerPhoto")                               \
  X(cibleRA, "cibleRA")                                           \
  X(cibleRA2, "cibleRA")                                          \
  X(geler, "Geler")                                               \
  X(geler2, "Geler")                                              \
  X(orienterLaCamera, "orienterLaCamera")                         \
  X(orienterLaCameraGYRO, "orienterLaCameraGYRO")                 \
  X(ajusterGrille, "ajusterGrille")                               \
  X(ajusterImage, "ajusterImage")                                 \
  X(transform, "Transform")                                       \
  X(exposition, "Exposition")                                     \
  X(ambiance, "Ambiance")                                         \
  X(torche, "torche")                                             \
  X(varianteCouleur, "varianteCouleur")                           \
  X(guideUtilisationAvecCible, "guideUtilisationAvecCible")       \
  X(guideUtilisationSansCible, "guideUtilisationSansCible")       \
  X(parametreHalvane, "parametreHalvane")                         \
  X(partageAvis, "partageAvis")                                   \
  X(infostechniques, "infostechniques")                           \
  X(parametres, "PARAMÈTRES")                                     \
  X(commentCaMarche, "Comment ça marche ?")                       \
  X(choixDeLangue, "Choix de langue")                             \
  X(choississezLaLangue, "choississezLaLangue")                   \
  X(personnaliserPhoto, "Personnaliser PHOTO")                    \
  X(couleurFond3D, "Couleur Fond 3D")                             \
  X(retourDExperience, "Retour d'expérience")                     \
  X(selectionnerUnMode, "selectionnerUnMode")                     \
  X(explicationTexte01, "explicationTexte01")                     \
  X(explicationTexte02, "explicationTexte02")                     \
  X(explicationTexte03, "explicationTexte03")                     \
  X(ajusterPerspective, "ajusterPerspective")                     \
  X(explications, "explications")                                 \
  X(explications2, "explications")                                \
  X(manipulation, "manipulation")                                 \
  X(boutonVueShowroom, "boutonVueShowroom")                       \
  X(detailComparateur, "detailComparateur")                       \
  X(detailModeHouse, "detailModeHouse")                           \
  X(detailcardboard, "detailcardboard")                           \
  X(detailinformations, "detailinformations")                     \
  X(boutonVueInstallation, "boutonVueInstallation")               \
  X(detailShowroom, "detailShowroom")                             \
  X(detailcentrer, "detailcentrer")                               \
  X(detailMiseSituation, "detailMiseSituation")                   \
  X(detailPhotographie, "detailPhotographie")                     \
  X(boutonVueModele3D, "boutonVueModèle3D")                       \
  X(detailOutils, "detailOutils")                                 \
  X(detailRaccordement, "detailRaccordement")                     \
  X(detailPlaques, "detailPlaques")                               \
  X(detailPriseDair, "detailPriseDair")                           \
  X(detailPlafond, "detailPlafond")                               \
  X(detailMurSolPlafond, "detailMurSolPlafond")                   \
  X(detailCouleur, "detailCouleur")                               \
  X(boutonVueCamera, "boutonVueCamera")                           \
  X(detailgeler, "detailgeler")                                   \
  X(detailDegeler, "detailDegeler")                               \
  X(detailModifications, "detailModifications")                   \
  X(detailCentrer, "detailCentrer")                               \
  X(detailMesures, "detailMesures")                               \
  X(astuces, "astuces")                                           \
  X(astuces2, "astuces")                                          \
  X(detailAstuces, "detailAstuces")                               \
  X(fermer, "fermer")                                             \
  X(fermer2, "fermer")                                            \
  X(fermer3, "fermer")                                            \
  X(fermer4, "fermer")                                            \
  X(fermer5, "fermer")                                            \
  X(fermer6, "fermer")                                            \
  X(fermer7, "fermer")                                            \
  X(fermer8, "fermer")                                            \
  X(comparateurTex, "comparateurTex")                             \
  X(modeHouse3D, "modeHouse3D")                                   \
  X(infoModelTex, "infoModelTex")                                 \
  X(centrerText, "CentrerText")                                   \
  X(miseSituationTex, "MiseSituationTex")                         \
  X(photographieTex, "photographieTex")                           \
  X(outilsTex, "OutilsTex")                                       \
  X(raccordementTex, "RaccordementTex")                           \
  X(plaqueTex, "plaqueTex")                                       \
  X(priseAirTex, "priseAirTex")                                   \
  X(plafondHauteur, "plafondHauteur")                             \
  X(murSolPlafondTex, "murSolPlafondTex")                         \
  X(couleurTex, "couleurTex")                                     \
  X(gelerTex, "gelerTex")                                         \
  X(degelerTex, "degelerTex")                                     \
  X(modifTex, "modifTex")                                         \
  X(centrer2Tex, "centrer2Tex")                                   \
  X(mesureTex, "mesureTex")                                       \
  X(sauvegarder, "sauvegarder")                                   \
  X(sauvegarder2, "sauvegarder")                                  \
  X(partager, "partager")                                         \
  X(partager2, "partager")                                        \
  X(photoMetreHabillage, "photoMetreHabillage")                   \
  X(photoMetrebandDroit, "photoMetrebandDroit")                   \
  X(photoMetrebancGauche, "photoMetrebancGauche")                 \
  X(tailleUtilisateur, "tailleUtilisateur")                       \
  X(indiquezvotretaille, "Indiquezvotretaille")                   \
  X(personnalisezLaCouleur, "personnalisezLaCouleur")             \
  X(activeLaConnexionrapide, "activeLaConnexionrapide")           \
  X(qualitegraphique, "qualitegraphique")                         \
  X(parametregenenral, "parametregenenral")                       \
  X(infoAufocus, "infoAufocus")                                   \
  X(texturesSol, "texturesSol")                                   \
  X(texturesMur, "texturesMur")                                   \
  X(texturesPlafond, "texturesPlafond")                           \
  X(couleurSol, "couleurSol")                                     \
  X(couleurMur, "couleurMur")                                     \
  X(couleurPlafond, "couleurPlafond")                             \
  X(couleurHabillage, "couleurHabillage")                         \
  X(valider, "Valider")                                           \
  X(valider2, "Valider")                                          \
  X(valider3, "Valider")                                          \
  X(valider4, "Valider")                                          \
  X(valider5, "Valider")                                          \
  X(valider6, "Valider")                                          \
  X(dimentionHabillage, "dimentionHabillage")                     \
  X(hauteur, "hauteur")                                           \
  X(hauteur2, "hauteur")                                          \
  X(hauteur3, "hauteur")                                          \
  X(hauteur4, "hauteur")                                          \
  X(longueur, "longueur")                                         \
  X(longueur2, "longueur")                                        \
  X(longueur3, "longueur")                                        \
  X(profondeur, "profondeur")                                     \
  X(profondeur2, "profondeur")                                    \
  X(profondeur3, "profondeur")                                    \
  X(hauteurInsert, "hauteurInsert")                               \
  X(hauteurPlafond, "hauteurPlafond")                             \
  X(afficherMesure, "afficherMesure")                             \
  X(plaqueDeSol, "plaqueDeSol")                                   \
  X(cacherPlaque, "cacherPlaque")                                 \
  X(surfaceHabillage, "surfaceHabillage")                         \
  X(surfacebancDroit, "surfacebancDroit")                         \
  X(surfacebancGauche, "surfacebancGauche")                       \
  X(bandDouble, "bandDouble")                                     \
  X(luminosite, "luminosite")                                     \
  X(reflection, "reflection")                                     \
  X(realiteaugmente, "realiteaugmente")                           \
  X(posezlacible, "posezlacible")                                 \
  X(manipTexte01, "manipTexte01")                                 \
  X(manipTexte02, "manipTexte02")                                 \
  X(manipTexte03, "manipTexte03")                                 \
  X(dimentionSol, "dimentionSol")                                 \
  X(parametreHabillage, "parametreHabillage")                     \
  X(sol, "sol")                                                   \
  X(mur, "mur")                                                   \
  X(plafond, "plafond")                                           \
  X(plafond2, "plafond")                                          \
  X(habillage, "habillage")                                       \
  X(afficherHabillage, "afficherHabillage")                       \
  X(cacherHabillage, "cacherHabillage")                           \
  X(editer, "editer")                                             \
  X(editer2, "editer")                                            \
  X(editer3, "editer")                                            \
  X(couleur, "couleur")                                           \
  X(couleur2, "couleur")                                          \
  X(couleur3, "couleur")                                          \
  X(mesure, "mesure")                                             \
  X(mesure2, "mesure")                                            \
  X(cacherBanc, "cacherBanc")                                     \
  X(cacherBanc2, "cacherBanc")                                    \
  X(pouruneutilisation, "pouruneutilisation")                     \
  X(precautionsdemploi, "precautionsdemploi")                     \
  X(texteprecautions, "texteprecautions")                         \
  X(realiteaugmente2, "realiteaugmente2")                         \
  X(tutoTex01, "tutoTex01")                                       \
  X(tutoTex02, "tutoTex02")                                       \
  X(tutoTex03, "tutoTex03")                                       \
  X(tutoTex04, "tutoTex04")                                       \
  X(tutoTex05, "tutoTex05")                                       \
  X(texteUp, "TexteUp")                                           \
  X(pourutilisationGyro, "pourutilisationGyro")                   \
  X(textetutogyro, "textetutogyro")                               \
  X(tutoGyroTex01, "tutoGyroTex01")                               \
  X(tutoGyroTex02, "tutoGyroTex02")                               \
  X(tutoGyroTex03, "tutoGyroTex03")                               \
  X(tutoGyroTex04, "tutoGyroTex04")                               \
  X(tutoGyroTex05, "tutoGyroTex05")                               \
  X(tutoGyroTex06, "tutoGyroTex06")                               \
  X(tutoGyroTex07, "tutoGyroTex07")                               \
  X(photoNonContractuelle, "photoNonContractuelle")

// Twelve rows with twelve different keys. Member names have to be unique only within one table,
// because each table becomes its own class: fermer also exists in the main table and chargement in
// the first-use table without a clash. Where such rows use the same key, both scenes read the same
// entry of the lookup, so a changed translation shows in both.
#define DOLVIK_TEXTS_MENU_INTRO(X)      \
  X(nomUtilisateur, "nomUtilisateur")   \
  X(motDePasse, "motDePasse")           \
  X(seConnecter, "SeConnecter")         \
  X(connexionrapide, "connexionrapide") \
  X(infoMessage01, "infoMessage01")     \
  X(infoMessage02, "infoMessage02")     \
  X(creditText01, "creditText01")       \
  X(creditText02, "creditText02")       \
  X(fermer, "fermer")                   \
  X(chargement, "chargement")           \
  X(accesPublic, "accesPublic")         \
  X(accesPro, "accesPro")

// Seventeen rows but thirteen different keys: the three textignorer fields share one key and the
// three valider fields share another, so each group always receives the same wording. To give one
// of them its own text, change the key in its row and leave the member name alone, since the
// member name is also the name reflection exposes.
#define DOLVIK_TEXTS_MENU_FIRSTUSE(X) \
  X(textFirstUse01, "textFirstUse01") \
  X(textFirstUse02, "textFirstUse02") \
  X(textFirstUse03, "textFirstUse03") \
  X(textFirstUse04, "textFirstUse04") \
  X(textFirstUse05, "textFirstUse05") \
  X(textignorer, "textignorer")       \
  X(textignorer2, "textignorer")      \
  X(textignorer3, "textignorer")      \
  X(textPhase01, "textPhase01")       \
  X(textPhase02, "textPhase02")       \
  X(textPhase03, "textPhase03")       \
  X(valider, "Valider")               \
  X(valider2, "Valider")              \
  X(valider3, "Valider")              \
  X(societe, "societe")               \
  X(commercial, "commercial")         \
  X(chargement, "chargement")

namespace dolvik::app {

// "French" -> "FR", "English" -> "EN", "Italian" -> "IT", "Spanish" -> "SP"; any other -> "EN".
[[nodiscard]] std::string languageCode(std::string_view systemLanguage);

// Common behaviour of the generated text components; a derived class supplies only its elements,
// through forEachElement. hasSceneTexts looks for this base type and not for the concrete classes,
// so a class made from a new table counts as scene texts without a change there. The component
// keeps no language of its own for lookups: SetLanguage changes the shared lookup, so other
// components that read a text afterwards get the new language too, while texts already written
// stay until something rewrites them.
class TraductionsBase : public Component {
 public:
  // Empty when the platform offers no system information, in which case languageCode falls back to
  // "EN". SetLanguage does not write this field, so after a choice by hand it still names the
  // device's language. Assigning it changes no text, because sceneTexts asks the platform for the
  // language again instead of reading it here.
  std::string language;  // the system language's name, read at start

  // Needed when something read a text before this component existed. sceneTexts would then have
  // noted the scene as having none and would go on returning the lookup in the previous language;
  // the report made here clears that note, so the next read searches again and applies the start
  // language. Without a scene on the object it does nothing. A derived class that overrides it
  // must still call it.
  void awake() override;
  // Records the device's language, then fills the elements. The language itself is put in force
  // inside sceneTexts, and only if no earlier read has done so for this scene. If SetLanguage has
  // run before start, the choice therefore survives: the scene is already marked as started and
  // the texts are filled in the chosen language.
  void start() override;
  // `language` is a name as the platform reports system languages ("French", ...).
  void SetLanguage(std::string language);
  // Writes every linked element again from its key, in the language the lookup has at that moment,
  // so a text that other code put into one of these elements is replaced. It can be called
  // repeatedly. If the platform has no lookup it returns before touching anything, and the
  // elements keep the text they already had.
  void UpdateLanguage();

 protected:
  // Each element of the scene with its key, in table order.
  virtual void forEachElement(const std::function<void(const char* key, Ref<Text>& text)>& visit) = 0;
};

// Declares one element. The key is not used here, but the parameter has to exist because a table
// passes two arguments to whichever helper it is given. For the row X(fermer2, "fermer") this
// gives `Ref<Text> fermer2;`. The semicolon belongs to the macro, since the rows of a table have
// no separator between them.
#define DOLVIK_TEXT_FIELD(member, key) Ref<Text> member;
// Relies on a parameter called `visit` in the function it is expanded in. The same row becomes
// `visit("fermer", fermer2);`, so the calls follow the order of the table and a shared key is
// visited once per element. The member is passed by reference, which gives the visitor the
// component's own field and not a copy.
#define DOLVIK_TEXT_VISIT(member, key) visit(key, member);
// Relies on `t` and `Self` from the enclosing reflect function. `#member` turns the identifier
// into a string, so the row above becomes `t.field("fermer2", &Self::fermer2);`. Renaming a member
// in a table therefore also renames the reflected field, and whatever refers to that field by name
// has to follow.
#define DOLVIK_TEXT_REFLECT(member, key) t.field(#member, &Self::member);

// TABLE is the bare name of a table macro; each use applies it to another helper, so fields,
// reflection and visits cannot drift apart. The casts are needed because `language`, SetLanguage
// and UpdateLanguage belong to the base: their member pointers have TraductionsBase in their type,
// while the builder works on Name. The helpers are looked up where this macro is used, not where
// it is defined, so they must still be defined at that point. The backslashes join the body into
// one line, so a line comment inside it would swallow everything after it.
#define DOLVIK_TRADUCTIONS_CLASS(Name, TABLE)                                                          \
  class Name : public TraductionsBase {                                                                \
   public:                                                                                             \
    TABLE(DOLVIK_TEXT_FIELD)                                                                           \
    static void reflect(TypeBuilder<Name>& t) {                                                        \
      using Self = Name;                                                                               \
      t.field("language", static_cast<std::string Self::*>(&TraductionsBase::language));               \
      TABLE(DOLVIK_TEXT_REFLECT)                                                                       \
      t.op("SetLanguage", static_cast<void (Self::*)(std::string)>(&TraductionsBase::SetLanguage))     \
          .op("UpdateLanguage", static_cast<void (Self::*)()>(&TraductionsBase::UpdateLanguage));      \
    }                                                                                                  \
                                                                                                       \
   protected:                                                                                          \
    void forEachElement(const std::function<void(const char* key, Ref<Text>& text)>& visit) override { \
      TABLE(DOLVIK_TEXT_VISIT)                                                                         \
    }                                                                                                  \
  };

// Each line defines a whole class; no semicolon follows because the macro body ends with one. A
// further scene needs a table, a line here ahead of the #undef block, and a registration in
// registerShellTypes. The helpers and the class macro are undefined afterwards so that they do not
// reach files that include this header. The three table macros stay defined, so their names must
// remain unique across those files.
DOLVIK_TRADUCTIONS_CLASS(Traductions, DOLVIK_TEXTS_MAIN)
DOLVIK_TRADUCTIONS_CLASS(TraductionsMenuIntro, DOLVIK_TEXTS_MENU_INTRO)
DOLVIK_TRADUCTIONS_CLASS(TraductionsMenuFirstuse, DOLVIK_TEXTS_MENU_FIRSTUSE)

#undef DOLVIK_TRADUCTIONS_CLASS
#undef DOLVIK_TEXT_FIELD
#undef DOLVIK_TEXT_VISIT
#undef DOLVIK_TEXT_REFLECT

}  // namespace dolvik::app
